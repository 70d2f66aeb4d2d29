/*
 * Holds the process-wide clock and display link factory, and falls back to the steady clock and a
 * timer-driven link when none is installed. A scope swaps both in and puts the former pair back,
 * so nested scopes must end in reverse order.
 */
#include <Platform/AnimationTimebase.h>

#include <Platform/MainThreadCheck.h>

#include "DisplayLinkImpl.h"
#include "PropertyAnimator.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>

namespace Platform {

namespace {

class MediaClockImpl final : public MediaClock {
public:
    // MediaClock
    double now() const override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};

const MediaClock& systemMediaClock()
{
    // Built on first use, which the language makes safe across threads; the time may be read from
    // any of them.
    static const MediaClockImpl clock;
    return clock;
}

std::unique_ptr<DisplayLink> makeSystemDisplayLink()
{
    // A QTimer needs the application's event loop to fire.
    if (!QCoreApplication::instance())
        return nullptr;
    return std::make_unique<DisplayLinkImpl>();
}

// Read from any thread for the time; replaced on the main thread only.
std::atomic<const MediaClock*> g_clock { nullptr };

std::function<std::unique_ptr<DisplayLink>()>& displayLinkFactory()
{
    static std::function<std::unique_ptr<DisplayLink>()> factory;
    return factory;
}

} // namespace

double currentMediaTime()
{
    // Loaded once, so the null test and the call see the same pointer even if the clock is
    // replaced in between.
    const MediaClock* clock = g_clock.load(std::memory_order_acquire);
    return clock ? clock->now() : systemMediaClock().now();
}

std::unique_ptr<DisplayLink> makeDisplayLink()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const auto& factory = displayLinkFactory();
    return factory ? factory() : makeSystemDisplayLink();
}

ScopedAnimationTimebase::ScopedAnimationTimebase(AnimationTimebase timebase)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // The reset comes before the exchange, so running animations are dropped while their own clock
    // is still installed.
    PropertyAnimator::resetShared();
    m_previous.clock = g_clock.exchange(timebase.clock, std::memory_order_acq_rel);
    m_previous.makeDisplayLink = std::exchange(displayLinkFactory(), std::move(timebase.makeDisplayLink));
}

ScopedAnimationTimebase::~ScopedAnimationTimebase()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    PropertyAnimator::resetShared();
    g_clock.store(m_previous.clock, std::memory_order_release);
    displayLinkFactory() = std::move(m_previous.makeDisplayLink);
}

} // namespace Platform
