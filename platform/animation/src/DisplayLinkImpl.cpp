/*
 * Turns a repeating QTimer into frame callbacks. The constructor derives the interval from the
 * primary screen's refresh rate and wires each timeout to frame(), which hands the current media
 * time to the installed handler. Starting and stopping only switch the timer, so the handler stays
 * in place across a pause.
 */
#include "DisplayLinkImpl.h"

#include <Platform/MainThreadCheck.h>
#include <Platform/MediaTime.h>

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace Platform {

namespace {

constexpr double kFallbackRefreshRate = 60.0;

double primaryScreenRefreshRate()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return kFallbackRefreshRate;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->refreshRate() : kFallbackRefreshRate;
}

} // namespace

DisplayLinkImpl::DisplayLinkImpl()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(frameInterval(primaryScreenRefreshRate()));
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { frame(); });
}

std::chrono::milliseconds DisplayLinkImpl::frameInterval(double refreshRate)
{
    // NaN, infinite and below 1 Hz rates count as unknown. 144 Hz gives 6.94, floored to 6 ms;
    // above 1000 Hz the floor is 0, raised to 1 because a zero interval fires on every pass of the
    // event loop.
    if (!std::isfinite(refreshRate) || refreshRate < 1.0)
        refreshRate = kFallbackRefreshRate;
    const auto milliseconds = static_cast<long long>(std::floor(1000.0 / refreshRate));
    return std::chrono::milliseconds(std::max(1LL, milliseconds));
}

void DisplayLinkImpl::setFrameHandler(FrameHandler handler)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_handler = std::move(handler);
}

bool DisplayLinkImpl::isRunning() const
{
    return m_timer.isActive();
}

void DisplayLinkImpl::start()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Starting an active QTimer again would restart its interval and delay the pending frame.
    if (!m_timer.isActive())
        m_timer.start();
}

void DisplayLinkImpl::stop()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_timer.stop();
}

void DisplayLinkImpl::frame()
{
    // A copy: the handler may replace itself or destroy this link.
    if (auto handler = m_handler)
        handler(currentMediaTime());
}

} // namespace Platform
