#pragma once

#include <QDBusConnection>
#include <QDBusMessage>

namespace Tolvan {

// Lets go of a message that came in over `bus` on the bus's own thread.
//
// The bus library counts the bytes of the incoming messages still held;
// past 63 MiB it stops reading the connection, and when a message's last
// holder lets go it reads again, on the thread that lets go. The
// connection's reading belongs to the bus layer's thread and cannot be
// switched from another: a large message let go on the main thread makes
// Qt warn, and the connection never reads again. Every holder but the
// caller's must be gone already; the caller's copy is emptied.
//
// Any thread. `wait`: returns once the message is gone (for a process about
// to end); otherwise at once.
enum class ReleaseWait { No, Yes };
void releaseOnBusThread(const QDBusConnection& bus, QDBusMessage& message, ReleaseWait wait = ReleaseWait::No);

} // namespace Tolvan
