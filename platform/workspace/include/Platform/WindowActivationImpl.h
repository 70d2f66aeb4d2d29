#pragma once

#include <Platform/ApplicationResolver.h>
#include <Platform/WindowActivation.h>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;
class QWindow;

namespace Platform {

class ForeignToplevelTracker;
class WaylandConnection;
class X11FrontApplicationMonitor;

// Which window is active, and which one the user left for ours (the last
// active window that is not ours), come from the process's one follower of
// the window manager's _NET_ACTIVE_WINDOW, the same one the workspace's
// front and menu-bar applications read, so the window a paste goes to is
// the one "Zorir to …" names. Going back sends the window manager a
// _NET_ACTIVE_WINDOW client message with source indication 2 (a pager: a
// request on the user's behalf, which focus-stealing prevention lets
// through), then watches the property; it is briefly 0 while the focus
// moves, which is simply not yet the window. The keyboard left with no
// window is told the same way, from the same property.
//
// In a Wayland session (given a connection whose compositor lists its
// toplevel windows) the window left for ours may be a Wayland one, which
// X11 never names: the compositor's list remembers it (kWaylandWindow), and
// going back asks the compositor to activate it for our seat, then waits for
// the list to report it activated (a compositor that gives the focus back
// on its own as our window hides reports the same). Of an XWayland and a
// Wayland window, the one activated last is remembered.
//
// Main thread only: made, used and destroyed there. Without a display (or a
// window manager) nothing is ever remembered and deactivate answers nothing.
class WindowActivationImpl final : public WindowActivation {
public:
    explicit WindowActivationImpl(std::shared_ptr<ApplicationResolver> resolver,
        std::chrono::milliseconds activationTimeout = kActivationTimeout,
        std::shared_ptr<WaylandConnection> wayland = nullptr);
    ~WindowActivationImpl() override;
    WindowActivationImpl(const WindowActivationImpl&) = delete;
    WindowActivationImpl& operator=(const WindowActivationImpl&) = delete;

    // WindowActivation
    [[nodiscard]] std::optional<WindowId> rememberedWindow() override;
    [[nodiscard]] std::optional<RunningApplication> rememberedApplication() override;
    [[nodiscard]] bool isActive(WindowId window) override;
    void activate(QWindow& window) override;
    void deactivate(std::function<void(std::optional<WindowId> activated)> completion) override;
    void giveFocusBackIfLost() override;

private:
    void activeWindowChanged();
    bool isFocusLost();
    void checkLostFocus();
    void finishDeactivation(std::optional<WindowId> activated);
    std::optional<WindowId> rememberedX11Window();
    void requestActivation(WindowId window);

    std::chrono::milliseconds m_activationTimeout;
    // Describes windows; holds the process's active-window follower, which
    // is null without a display.
    std::unique_ptr<X11FrontApplicationMonitor> m_monitor;
    std::unique_ptr<QTimer> m_deadline;
    std::unique_ptr<QTimer> m_focusCheck;
    int m_changeListener { -1 };
    std::shared_ptr<ApplicationResolver> m_resolver;
    std::unique_ptr<ForeignToplevelTracker> m_toplevels;
    // When the window X11 remembers became the one remembered.
    WindowId m_lastX11Foreign { 0 };
    std::chrono::steady_clock::time_point m_lastX11ForeignActivation {};

    bool m_hasPendingWindow { false };
    WindowId m_pendingWindow { 0 };
    std::function<void(std::optional<WindowId>)> m_pendingCompletion;
};

} // namespace Platform
