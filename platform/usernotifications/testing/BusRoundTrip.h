#pragma once

#include <QDBusConnection>
#include <QString>

namespace Platform::Testing {

// Answers once every message `from` sent before the call has reached the
// connection named `to` and been handed on there to its receivers' threads:
// the bus passes one sender's messages on in order, and the receiving
// connection answers the ping itself, on its own thread, after dispatching
// each message that came before it. Blocks the calling thread, whose event
// loop does not turn meanwhile; what was handed to that loop runs when it
// turns next. False when no answer came.
[[nodiscard]] bool roundTrip(const QDBusConnection& from, const QString& to);

} // namespace Platform::Testing
