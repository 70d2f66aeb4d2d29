/*
 * Turns SIGTERM, SIGINT and SIGHUP into one call of the quit callback on the main thread. The
 * signal handler writes a byte into a socket pair, and a notifier on the other end has the event
 * loop run readSignal. Both ends are globals, so only one QuitSignals may exist at a time.
 */
#include <TolvanApp/Shell/QuitSignals.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/SystemLog.h>

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Tolvan {

namespace {

// Written by the signal handler, read on the main thread. -1 while no
// QuitSignals exists.
int g_signalSockets[2] { -1, -1 };

extern "C" void writeSignal(int signalNumber)
{
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = char(signalNumber);
    if (g_signalSockets[0] >= 0)
        (void)!::write(g_signalSockets[0], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(std::function<void()> quit)
    : m_quit(std::move(quit))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const Platform::SystemLogger log("app.tolvan.Tolvan", "QuitSignals");
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalSockets) != 0) {
        g_signalSockets[0] = g_signalSockets[1] = -1;
        log.write(Platform::LogType::Error, "Cannot watch for quit signals: no socket pair");
        return;
    }
    m_notifier = new QSocketNotifier(g_signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readSignal);
    struct sigaction action {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : { SIGTERM, SIGINT, SIGHUP }) {
        if (::sigaction(signalNumber, &action, nullptr) != 0)
            log.write(Platform::LogType::Error, "Cannot catch signal " + std::to_string(signalNumber));
    }
}

QuitSignals::~QuitSignals()
{
    const int writer = g_signalSockets[0];
    const int reader = g_signalSockets[1];
    // Cleared before the closing, so that a late signal finds -1 and not a closed descriptor.
    g_signalSockets[0] = g_signalSockets[1] = -1;
    if (writer >= 0)
        ::close(writer);
    if (reader >= 0)
        ::close(reader);
}

void QuitSignals::readSignal()
{
    char bytes[16];
    bool received = false;
    // Empties the socket, so several signals in a row lead to one quit; the non-blocking read ends
    // the loop once nothing is left.
    while (::read(g_signalSockets[1], bytes, sizeof bytes) > 0)
        received = true;
    if (received && m_quit)
        m_quit();
}

} // namespace Tolvan
