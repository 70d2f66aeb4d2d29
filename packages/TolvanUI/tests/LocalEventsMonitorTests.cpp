/*
 * Checks that a LocalEventsMonitor holds one entry in the process-wide registry while it is
 * started and gives it up on stop or destruction. Events are pushed through the registry's
 * dispatch by hand, and a counting handler shows which ones arrive. As the registry is shared, the
 * tests compare its size with a value read beforehand.
 */
#include <TolvanUI/LocalEventsMonitor.h>

#include <gtest/gtest.h>

namespace TolvanUI {
namespace {

using Platform::Event;
namespace EventMask = Platform::EventMask;
using Platform::LocalEventMonitors;

class LocalEventsMonitorTest : public testing::Test {
protected:
    std::optional<Event> count(const Event& event)
    {
        ++m_calls;
        return event;
    }

    std::size_t installed() const { return LocalEventMonitors::shared().count(); }

    int m_calls { 0 };
    // The handler uses m_calls through this, so the counter is declared first and outlives the
    // monitor.
    LocalEventsMonitor m_monitor { EventMask::kKeyDown, [this](const Event& event) { return count(event); } };
};

TEST_F(LocalEventsMonitorTest, TwoStartsInstallOneMonitorAndOneStopRemovesIt)
{
    const auto before = installed();
    EXPECT_FALSE(m_monitor.isStarted());
    m_monitor.start();
    m_monitor.start();
    EXPECT_EQ(installed(), before + 1);
    LocalEventMonitors::shared().dispatch(Event {});
    EXPECT_EQ(m_calls, 1);
    m_monitor.stop();
    m_monitor.stop();
    EXPECT_EQ(installed(), before);
    LocalEventMonitors::shared().dispatch(Event {});
    EXPECT_EQ(m_calls, 1);
}

TEST_F(LocalEventsMonitorTest, OnlyItsMaskReachesIt)
{
    m_monitor.start();
    Event keyUp;
    keyUp.type = Platform::EventType::KeyUp;
    LocalEventMonitors::shared().dispatch(keyUp);
    EXPECT_EQ(m_calls, 0);
}

TEST_F(LocalEventsMonitorTest, DestroyingAStartedMonitorRemovesIt)
{
    const auto before = installed();
    {
        LocalEventsMonitor monitor(EventMask::kKeyDown, [](const Event&) { return std::nullopt; });
        monitor.start();
        EXPECT_EQ(installed(), before + 1);
    }
    EXPECT_EQ(installed(), before);
    // The handler swallowed what it got by returning nullopt; with it gone, dispatch reports
    // false.
    EXPECT_FALSE(LocalEventMonitors::shared().dispatch(Event {}));
}

} // namespace
} // namespace TolvanUI
