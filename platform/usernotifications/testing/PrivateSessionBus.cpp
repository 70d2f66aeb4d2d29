/*
 * Starts a message bus for tests as a child process and hands out connections to it. The
 * constructor writes the configuration, starts the bus and reads its address; a failure on the way
 * leaves the address empty, which is how callers learn of it.
 */
#include "PrivateSessionBus.h"

#include <QFile>

namespace Platform::Testing {

PrivateSessionBus::PrivateSessionBus()
{
    const QString config = m_folder.path() + "/bus.conf";
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" + m_folder.path().toUtf8() + R"(</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    file.close();
    // dbus-run-session keeps the bus while its child runs; the child prints
    // the address and then waits on its standard input, which the destructor closes.
    m_daemon.start("dbus-run-session",
        { "--config-file=" + config, "--", "sh", "-c", "echo \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat >/dev/null" });
    if (!m_daemon.waitForStarted(5000))
        return;
    // One wait may bring only part of the line, so the address is read once the line is complete;
    // five quiet seconds or an ended child stop the loop.
    while (m_address.isEmpty() && m_daemon.waitForReadyRead(5000)) {
        if (m_daemon.canReadLine())
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
}

PrivateSessionBus::~PrivateSessionBus()
{
    // End of input lets the child's cat exit, and the bus ends with it; the signals below are for
    // a child that stays.
    m_daemon.closeWriteChannel();
    if (m_daemon.waitForFinished(3000))
        return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(3000))
        m_daemon.kill();
    m_daemon.waitForFinished(1000);
}

QDBusConnection PrivateSessionBus::connect(const QString& name) const
{
    return QDBusConnection::connectToBus(m_address, name);
}

} // namespace Platform::Testing
