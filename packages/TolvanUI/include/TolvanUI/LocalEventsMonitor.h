#pragma once

#include <Platform/Event.h>
#include <Platform/LocalEventMonitors.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace TolvanUI {

// One application-local event monitor that can be started and stopped: while
// started, `handler` sees every event of the process that `mask` (event mask
// bits, Platform::EventMask) names, before widgets and shortcuts, and
// swallows it by returning nullopt.
//
// Main thread only. Stopped after creation; start installs one platform
// monitor however often it is called, stop removes it. Destroying a started
// monitor stops it, so a handler never outlives its owner.
class LocalEventsMonitor {
public:
    using Handler = std::function<std::optional<Platform::Event>(const Platform::Event&)>;

    LocalEventsMonitor(std::uint64_t mask, Handler handler);
    virtual ~LocalEventsMonitor();
    LocalEventsMonitor(const LocalEventsMonitor&) = delete;
    LocalEventsMonitor& operator=(const LocalEventsMonitor&) = delete;

    virtual void start();
    virtual void stop();

    bool isStarted() const { return m_monitor.has_value(); }
    std::uint64_t mask() const { return m_mask; }

private:
    std::uint64_t m_mask;
    Handler m_handler;
    std::optional<Platform::LocalEventMonitors::Token> m_monitor;
};

} // namespace TolvanUI
