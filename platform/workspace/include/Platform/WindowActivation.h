#pragma once

#include <Platform/RunningApplication.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QWindow;

namespace Platform {

// An X11 window id.
using WindowId = std::uint32_t;
// Stands for the remembered window when it is a Wayland one, which has no
// X11 id.
constexpr WindowId kWaylandWindow = 0;

// Hands the keyboard between our windows and the window the user was working
// in. Whenever one of our windows takes the focus, the window that was
// active just before (another program's) is remembered; deactivate gives the
// focus back to it, so a paste can be typed there, and "Zorir to …" can name
// its application.
//
// Main thread only. Nothing here blocks: deactivate answers later, on the
// main event loop.
class WindowActivation {
public:
    // How long deactivate waits for the window manager to make the
    // remembered window active.
    static constexpr std::chrono::milliseconds kActivationTimeout { 500 };
    // How long giveFocusBackIfLost lets a focus change under way land: the
    // window manager names no window for a moment while the focus moves.
    static constexpr std::chrono::milliseconds kFocusSettleTime { 150 };

    virtual ~WindowActivation() = default;

    // The remembered window while it still exists; nothing before any of our
    // windows took the focus, or once that window has closed.
    [[nodiscard]] virtual std::optional<WindowId> rememberedWindow() = 0;
    // The application of the remembered window, described as the workspace
    // describes the front application.
    [[nodiscard]] virtual std::optional<RunningApplication> rememberedApplication() = 0;
    // Whether the window manager names this window as the active one now.
    [[nodiscard]] virtual bool isActive(WindowId window) = 0;

    // Shows, raises and focuses one of our windows.
    virtual void activate(QWindow& window) = 0;

    // Hides our focused window and asks the window manager to activate the
    // remembered window; `completion` runs on the main event loop, never
    // before deactivate returns, with the window once it is active, or with
    // nothing when there is none to go back to or it did not become active
    // within kActivationTimeout. A second deactivate before the first
    // answered answers the first with nothing.
    virtual void deactivate(std::function<void(std::optional<WindowId> activated)> completion) = 0;

    // For one of our windows that hid after it had lost the keyboard (so it
    // did not deactivate): once kFocusSettleTime has passed, when the window
    // manager names no active window, or one that is gone, or one of our
    // windows that is hidden, the keyboard was left with no window, and the
    // window manager is asked to activate the remembered window. A window
    // of another program, or one of ours that is shown, keeps it. Answers
    // later, on the main event loop, and never while a deactivate is
    // answering.
    virtual void giveFocusBackIfLost() = 0;
};

} // namespace Platform
