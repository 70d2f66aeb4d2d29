/*
 * Runs a dbus-daemon as a child process, takes the bus address from the first line it prints, and
 * ends the process with the object.
 */
#include "PrivateSessionBus.h"

namespace Tolvan::Testing {

PrivateSessionBus::PrivateSessionBus()
{
    m_daemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
            QStringLiteral("--print-address=1") });
    if (!m_daemon.waitForStarted(5000))
        return;
    // Output may come in pieces, so this waits until a whole line is there or nothing arrives for
    // five seconds.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) { }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(3000))
        m_daemon.kill();
    m_daemon.waitForFinished(3000);
}

} // namespace Tolvan::Testing
