#include <Platform/WindowActivationImpl.h>

#include <Platform/MainThreadCheck.h>

#include "ActiveWindowTracker.h"
#include "ForeignToplevelTracker.h"
#include "WaylandAppDescription.h"
#include "X11FrontApplicationMonitor.h"

#include <Platform/WaylandConnection.h>

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace Platform {

namespace {

constexpr WindowId kNoWindow = XCB_WINDOW_NONE;
// An XWayland window shows up in the compositor's list too, a moment after
// X11 names it: within this time the two are one activation, and X11 says more.
constexpr auto kSameActivation = std::chrono::milliseconds(500);

} // namespace

WindowActivationImpl::WindowActivationImpl(std::shared_ptr<ApplicationResolver> resolver,
    std::chrono::milliseconds activationTimeout, std::shared_ptr<WaylandConnection> wayland)
    : m_activationTimeout(activationTimeout)
    , m_monitor(X11FrontApplicationMonitor::open(resolver))
    , m_resolver(std::move(resolver))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_deadline = std::make_unique<QTimer>();
    m_deadline->setSingleShot(true);
    QObject::connect(m_deadline.get(), &QTimer::timeout, [this] {
        if (!m_pendingCompletion)
            return;
        finishDeactivation(m_hasPendingWindow && isActive(m_pendingWindow) ? std::optional<WindowId>(m_pendingWindow)
                                                                           : std::nullopt);
    });
    m_focusCheck = std::make_unique<QTimer>();
    m_focusCheck->setSingleShot(true);
    QObject::connect(m_focusCheck.get(), &QTimer::timeout, [this] { checkLostFocus(); });
    if (m_monitor)
        m_changeListener = m_monitor->tracker()->addChangeListener([this] { activeWindowChanged(); });
    if (wayland && !wayland->isBroken()) {
        m_toplevels = ForeignToplevelTracker::open(std::move(wayland));
        if (m_toplevels)
            m_toplevels->addChangeListener([this] { activeWindowChanged(); });
    }
}

WindowActivationImpl::~WindowActivationImpl()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_deadline.reset();
    m_focusCheck.reset();
    if (m_monitor)
        m_monitor->tracker()->removeChangeListener(m_changeListener);
    m_toplevels.reset();
}

std::optional<WindowId> WindowActivationImpl::rememberedWindow()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const std::optional<WindowId> x11 = rememberedX11Window();
    if (!m_toplevels || m_toplevels->lastForeignToplevel() == 0)
        return x11;
    if (x11 && m_lastX11ForeignActivation + kSameActivation >= m_toplevels->lastForeignActivation())
        return x11;
    return kWaylandWindow;
}

std::optional<WindowId> WindowActivationImpl::rememberedX11Window()
{
    if (!m_monitor)
        return std::nullopt;
    ActiveWindowTracker& tracker = *m_monitor->tracker();
    tracker.refresh();
    const WindowId remembered = tracker.lastForeignWindow();
    if (remembered == kNoWindow || !tracker.windowExists(remembered))
        return std::nullopt;
    return remembered;
}

std::optional<RunningApplication> WindowActivationImpl::rememberedApplication()
{
    const std::optional<WindowId> window = rememberedWindow();
    if (!window)
        return std::nullopt;
    if (*window == kWaylandWindow) {
        const std::optional<QString> appId = m_toplevels->lastForeignAppId();
        return appId ? describeWaylandAppId(*m_resolver, *appId) : std::nullopt;
    }
    return m_monitor->application(*window);
}

bool WindowActivationImpl::isActive(WindowId window)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (window == kWaylandWindow)
        return m_toplevels && m_toplevels->isLastForeignActive();
    if (!m_monitor)
        return false;
    ActiveWindowTracker& tracker = *m_monitor->tracker();
    tracker.refresh();
    return tracker.activeWindow() == window && tracker.windowExists(window);
}

void WindowActivationImpl::activate(QWindow& window)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    window.show();
    window.raise();
    window.requestActivate();
}

void WindowActivationImpl::deactivate(std::function<void(std::optional<WindowId>)> completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (m_pendingCompletion)
        finishDeactivation(std::nullopt);
    if (QWindow* focused = QGuiApplication::focusWindow())
        focused->hide();

    const std::optional<WindowId> target = rememberedWindow();
    m_pendingCompletion = std::move(completion);
    m_hasPendingWindow = target.has_value();
    m_pendingWindow = target.value_or(kNoWindow);
    if (!target) {
        // Answered on the next turn of the loop, as every answer is.
        m_deadline->start(0);
        return;
    }
    requestActivation(*target);
    // Already active (the window manager gave it the focus as ours hid):
    // no change of the property is coming to say so.
    m_deadline->start(isActive(*target) ? std::chrono::milliseconds(0) : m_activationTimeout);
}

void WindowActivationImpl::requestActivation(WindowId window)
{
    if (window == kWaylandWindow)
        m_toplevels->activateLastForeign();
    else
        m_monitor->tracker()->requestActivation(window);
}

void WindowActivationImpl::giveFocusBackIfLost()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (m_monitor || m_toplevels)
        m_focusCheck->start(kFocusSettleTime);
}

bool WindowActivationImpl::isFocusLost()
{
    // Another program's Wayland window has it: X11 names none then.
    if (m_toplevels) {
        const std::optional<QString> active = m_toplevels->activeAppId();
        if (active && !ForeignToplevelTracker::isOwnAppId(*active))
            return false;
        if (!m_monitor)
            return !active || !QGuiApplication::focusWindow();
    }
    ActiveWindowTracker& tracker = *m_monitor->tracker();
    tracker.refresh();
    // No property at all: no window manager, which has no one to ask.
    const std::optional<xcb_window_t> active = tracker.activeWindow();
    if (!active)
        return false;
    if (*active == kNoWindow || !tracker.windowExists(*active))
        return true;
    // Our window that hid: the server takes the keyboard from it as it
    // unmaps, and a window manager that names the next window itself has
    // done so by now.
    const QWindow* own = ActiveWindowTracker::ownWindow(*active);
    return own != nullptr && !own->isVisible();
}

void WindowActivationImpl::checkLostFocus()
{
    // A deactivate under way is giving the keyboard back already.
    if (m_pendingCompletion || !isFocusLost())
        return;
    if (const std::optional<WindowId> target = rememberedWindow())
        requestActivation(*target);
}

void WindowActivationImpl::activeWindowChanged()
{
    if (m_monitor) {
        const WindowId remembered = m_monitor->tracker()->lastForeignWindow();
        if (remembered != m_lastX11Foreign) {
            m_lastX11Foreign = remembered;
            m_lastX11ForeignActivation = std::chrono::steady_clock::now();
        }
    }
    // Told from the loop's own turn, never from inside a caller.
    if (m_pendingCompletion && m_hasPendingWindow && isActive(m_pendingWindow))
        finishDeactivation(m_pendingWindow);
}

void WindowActivationImpl::finishDeactivation(std::optional<WindowId> activated)
{
    m_deadline->stop();
    auto completion = std::move(m_pendingCompletion);
    m_pendingCompletion = nullptr;
    m_hasPendingWindow = false;
    m_pendingWindow = kNoWindow;
    completion(activated);
}

} // namespace Platform
