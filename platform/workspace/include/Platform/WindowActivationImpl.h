#pragma once

#include <Platform/ApplicationResolver.h>
#include <Platform/WindowActivation.h>

#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;
class QWindow;
struct xcb_connection_t;

namespace Platform {

class X11FrontApplicationMonitor;

// The window manager's _NET_ACTIVE_WINDOW, followed on an X connection of
// our own (selections are per connection, so Qt's event mask on the root
// window is left alone), tells which window is active; the last one that is
// not ours is remembered when one of ours becomes active. Going back sends
// the window manager a _NET_ACTIVE_WINDOW client message with source
// indication 2 (a pager: a request on the user's behalf, which focus-stealing
// prevention lets through), then watches the property; it is briefly 0 while
// the focus moves, which is simply not yet the window.
//
// Main thread only: made, used and destroyed there. Without a display (or a
// window manager) nothing is ever remembered and deactivate answers nothing.
class WindowActivationImpl final : public WindowActivation {
public:
    explicit WindowActivationImpl(std::shared_ptr<ApplicationResolver> resolver,
        std::chrono::milliseconds activationTimeout = kActivationTimeout);
    ~WindowActivationImpl() override;
    WindowActivationImpl(const WindowActivationImpl&) = delete;
    WindowActivationImpl& operator=(const WindowActivationImpl&) = delete;

    // WindowActivation
    [[nodiscard]] std::optional<WindowId> rememberedWindow() override;
    [[nodiscard]] std::optional<RunningApplication> rememberedApplication() override;
    [[nodiscard]] bool isActive(WindowId window) override;
    void activate(QWindow& window) override;
    void deactivate(std::function<void(std::optional<WindowId> activated)> completion) override;

private:
    void processEvents();
    void readActiveWindow();
    bool isOurs(WindowId window) const;
    bool windowExists(WindowId window);
    void finishDeactivation(std::optional<WindowId> activated);

    std::shared_ptr<ApplicationResolver> m_resolver;
    std::chrono::milliseconds m_activationTimeout;
    xcb_connection_t* m_connection { nullptr };
    WindowId m_root { 0 };
    std::uint32_t m_activeWindowAtom { 0 };
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QTimer> m_deadline;
    std::unique_ptr<X11FrontApplicationMonitor> m_describer;

    WindowId m_activeWindow { 0 };
    // The last active window that was not ours, and the one it was when one
    // of ours last became active.
    WindowId m_lastForeignWindow { 0 };
    WindowId m_rememberedWindow { 0 };

    WindowId m_pendingWindow { 0 };
    std::function<void(std::optional<WindowId>)> m_pendingCompletion;
};

} // namespace Platform
