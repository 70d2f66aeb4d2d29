#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <functional>
#include <optional>

namespace Tolvan {

// Who may be answered on the bus: processes of this process's own Unix
// user. A bus whose policy admits other users (a shared or a system-wide
// one) lets any of them call; the automation answers carry clipboard
// content, and the application calls open this user's windows. Every
// interface Tolvan serves asks this one check.
//
// Main thread; owned by the bus object. A refused call is answered with
// AccessDenied here.
class OwnUserCallers {
public:
    // The Unix user of a caller, by its unique bus name; none when the bus
    // cannot tell (the caller has already gone, say).
    using UserOf = std::function<std::optional<uint>(const QString& caller)>;

    // `userOf` empty: the bus daemon is asked over `bus` itself.
    explicit OwnUserCallers(QDBusConnection bus, UserOf userOf = {});

    // Asks the bus daemon over `queries`, a connection that serves nothing.
    // While the serving connection holds calls past the bus library's limit
    // it reads nothing (see releaseOnBusThread), so the daemon's answer to
    // a question asked over it would never arrive.
    static UserOf askingOver(QDBusConnection queries);

    // Whether `call` comes from this process's user. When it does not, or
    // its user cannot be told, the caller has been answered AccessDenied
    // and nothing more may be sent for the call. Either way the call is let
    // go on the bus's thread once its delivery is over.
    bool admits(const QDBusMessage& call);

private:
    bool isOwnUser(const QString& caller);

    QDBusConnection m_bus;
    UserOf m_userOf;
    QString m_lastOwnCaller;
};

} // namespace Tolvan
