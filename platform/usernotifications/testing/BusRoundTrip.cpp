#include "BusRoundTrip.h"

#include <QDBusMessage>

namespace Platform::Testing {

bool roundTrip(const QDBusConnection& from, const QString& to)
{
    // A deadline only a fault reaches; the answer takes a few milliseconds.
    constexpr int kTimeoutMilliseconds = 60000;
    const QDBusMessage ping = QDBusMessage::createMethodCall(to, QStringLiteral("/"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    return QDBusConnection(from).call(ping, QDBus::Block, kTimeoutMilliseconds).type() == QDBusMessage::ReplyMessage;
}

} // namespace Platform::Testing
