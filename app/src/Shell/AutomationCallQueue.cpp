#include <TolvanApp/Shell/AutomationCallQueue.h>

#include <TolvanApp/Shell/ApplicationBus.h>
#include <TolvanApp/Shell/BusThreadRelease.h>

#include <Platform/MainThreadCheck.h>

#include <QElapsedTimer>
#include <QTimer>

namespace Tolvan {

AutomationCallQueue::AutomationCallQueue(QDBusConnection bus, Options options, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_options(options)
{
}

void AutomationCallQueue::enqueue(const QDBusMessage& call, Answer answer)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    call.setDelayedReply(true);
    if (m_waiting.size() >= m_options.maximumWaiting) {
        m_bus.send(call.createErrorReply(QString::fromLatin1(Bus::kBusyError),
            QStringLiteral("Too many calls are waiting; try again once the earlier ones are answered")));
        return;
    }
    m_waiting.push_back({ call, std::move(answer) });
    scheduleSlice();
}

void AutomationCallQueue::scheduleSlice()
{
    if (m_isScheduled)
        return;
    m_isScheduled = true;
    // A timer, not a posted call: the slice waits its turn behind what the
    // loop already holds (drawing included).
    QTimer::singleShot(0, this, [this] {
        m_isScheduled = false;
        runSlice();
    });
}

void AutomationCallQueue::runSlice()
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!m_waiting.empty() && elapsed.elapsed() < m_options.slice.count()) {
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_bus.send(next.answer());
        // The answer made and its function gone, each with its hold on the
        // call, this is the call's last holder (a text to add may be large).
        next.answer = nullptr;
        releaseOnBusThread(m_bus, next.call);
    }
    if (!m_waiting.empty())
        scheduleSlice();
}

} // namespace Tolvan
