#pragma once

#include "ActiveWindowTracker.h"

#include <Platform/ApplicationResolver.h>
#include <Platform/RunningApplication.h>

#include <QImage>

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {

// Tells which application owns the active window, the window the user
// last worked in (the last active one that is not ours), or any window,
// from the window's properties and the desktop files. Which window is which
// comes from the process's one ActiveWindowTracker; this object only
// describes windows, on the tracker's connection, and keeps the last
// description of each role.
//
// While focus moves the window manager briefly sets the property to 0; for
// `focusChangeGrace` after such a 0 the window that was active before still
// counts as in front, so a read that falls in the gap is not taken for "no
// application". Without a window manager the property is absent, which means
// no application at once. A property left naming a window that has closed
// means no application too.
//
// Main thread only (it lives on the main event loop, and icons come from
// the icon theme); made, used and destroyed there. Holds the tracker for its
// life. Errors: a window that is gone, or a broken connection, answer "no
// application"; nothing is thrown.
class X11FrontApplicationMonitor final {
public:
    static constexpr std::chrono::milliseconds kDefaultFocusChangeGrace { 150 };

    // Nothing when no X server answers at $DISPLAY (or DISPLAY is unset).
    static std::unique_ptr<X11FrontApplicationMonitor> open(std::shared_ptr<ApplicationResolver> resolver,
        std::chrono::milliseconds focusChangeGrace = kDefaultFocusChangeGrace);

    ~X11FrontApplicationMonitor();
    X11FrontApplicationMonitor(const X11FrontApplicationMonitor&) = delete;
    X11FrontApplicationMonitor& operator=(const X11FrontApplicationMonitor&) = delete;

    [[nodiscard]] std::optional<RunningApplication> frontApplication();
    // The application of any window, described as the front one is; nothing
    // when the window is gone.
    [[nodiscard]] std::optional<RunningApplication> application(xcb_window_t window);

    // The application of the last window that became active and is not one
    // of this process's own windows; nothing when none was, or it closed.
    [[nodiscard]] std::optional<RunningApplication> menuBarOwningApplication();

    // Called on the main thread each time the window manager names another
    // active window (or none). Replaces the previous handler.
    void setActiveWindowChangeHandler(std::function<void()> handler);

    const std::shared_ptr<ActiveWindowTracker>& tracker() const { return m_tracker; }

private:
    struct Atoms {
        xcb_atom_t gtkApplicationId { XCB_ATOM_NONE };
        xcb_atom_t kdeDesktopFile { XCB_ATOM_NONE };
        xcb_atom_t wmPid { XCB_ATOM_NONE };
        xcb_atom_t wmIcon { XCB_ATOM_NONE };
    };

    X11FrontApplicationMonitor(std::shared_ptr<ActiveWindowTracker> tracker, Atoms atoms,
        std::shared_ptr<ApplicationResolver> resolver, std::chrono::milliseconds focusChangeGrace);

    std::optional<RunningApplication> describe(xcb_window_t window);
    QImage windowIcon(xcb_window_t window);

    std::shared_ptr<ActiveWindowTracker> m_tracker;
    xcb_connection_t* m_connection;
    Atoms m_atoms;
    std::shared_ptr<ApplicationResolver> m_resolver;
    std::chrono::milliseconds m_focusChangeGrace;

    xcb_window_t m_describedWindow { XCB_WINDOW_NONE };
    std::optional<RunningApplication> m_described;

    // The last foreign window described, and what it was found to be.
    xcb_window_t m_rememberedDescribedWindow { XCB_WINDOW_NONE };
    std::optional<RunningApplication> m_rememberedDescribed;
    std::optional<int> m_changeListener;
};

} // namespace Platform
