#pragma once

#include <QProcess>
#include <QString>

namespace Tolvan::Testing {

// A session bus of the test's own: a dbus-daemon started for it and ended
// with it, so that names claimed on it meet no other test or program.
// Connect with QDBusConnection::connectToBus(address(), name).
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the daemon could not be started.
    const QString& address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace Tolvan::Testing
