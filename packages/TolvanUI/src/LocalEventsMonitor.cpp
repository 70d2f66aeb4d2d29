/*
 * Keeps a handler registered with the shared platform event monitors between start and stop. The
 * stored registration tells whether it is active, so repeating either call does nothing, and
 * destruction removes a registration still held.
 */
#include <TolvanUI/LocalEventsMonitor.h>

#include <Platform/MainThreadCheck.h>

namespace TolvanUI {

LocalEventsMonitor::LocalEventsMonitor(std::uint64_t mask, Handler handler)
    : m_mask(mask)
    , m_handler(std::move(handler))
{
}

LocalEventsMonitor::~LocalEventsMonitor() { stop(); }

void LocalEventsMonitor::start()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (m_monitor)
        return;
    m_monitor = Platform::LocalEventMonitors::shared().add(m_mask, m_handler);
}

void LocalEventsMonitor::stop()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!m_monitor)
        return;
    Platform::LocalEventMonitors::shared().remove(*m_monitor);
    m_monitor.reset();
}

} // namespace TolvanUI
