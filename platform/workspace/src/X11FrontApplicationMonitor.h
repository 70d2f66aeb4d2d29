#pragma once

#include <Platform/ApplicationResolver.h>
#include <Platform/RunningApplication.h>

#include <QObject>

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace Platform {

// Follows the window manager's _NET_ACTIVE_WINDOW on the root window and
// tells which application owns the active window.
//
// It keeps an xcb connection of its own: event selections are per
// connection, so PropertyChange on the root window here leaves Qt's own
// connection and its event mask untouched, and Qt never sees our events.
// The connection's socket is watched on the main event loop so the events do
// not pile up in the server, and they are drained again before each answer,
// so an answer is as fresh as the server's last word.
//
// While focus moves the window manager briefly sets the property to 0; for
// `focusChangeGrace` after such a 0 the window that was active before still
// counts as in front, so a read that falls in the gap is not taken for "no
// application". Without a window manager the property is absent, which means
// no application at once. A property left naming a window that has closed
// means no application too.
//
// Main thread only (it lives on the main event loop, and icons come from
// the icon theme); made, used and destroyed there. Errors: a window that is
// gone, or a broken connection, answer "no application"; nothing is thrown.
class X11FrontApplicationMonitor final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultFocusChangeGrace { 150 };

    // Nothing when no X server answers at $DISPLAY (or DISPLAY is unset).
    static std::unique_ptr<X11FrontApplicationMonitor> open(std::shared_ptr<ApplicationResolver> resolver,
        std::chrono::milliseconds focusChangeGrace = kDefaultFocusChangeGrace);

    ~X11FrontApplicationMonitor() override;

    [[nodiscard]] std::optional<RunningApplication> frontApplication();
    // The application of any window, described as the front one is; nothing
    // when the window is gone.
    [[nodiscard]] std::optional<RunningApplication> application(xcb_window_t window);

    // The application of the last window that became active and is not one
    // of this process's own windows; nothing when none was, or it closed.
    [[nodiscard]] std::optional<RunningApplication> menuBarOwningApplication();

    // Called on the main thread each time the window manager names another
    // active window (or none). Replaces the previous handler.
    void setActiveWindowChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }

private:
    struct Atoms {
        xcb_atom_t activeWindow { XCB_ATOM_NONE };
        xcb_atom_t gtkApplicationId { XCB_ATOM_NONE };
        xcb_atom_t kdeDesktopFile { XCB_ATOM_NONE };
        xcb_atom_t wmPid { XCB_ATOM_NONE };
        xcb_atom_t wmIcon { XCB_ATOM_NONE };
    };

    X11FrontApplicationMonitor(xcb_connection_t* connection, xcb_window_t root, Atoms atoms,
        std::shared_ptr<ApplicationResolver> resolver, std::chrono::milliseconds focusChangeGrace);

    void processEvents();
    void readActiveWindow();
    std::optional<RunningApplication> describe(xcb_window_t window);
    bool windowExists(xcb_window_t window);
    QImage windowIcon(xcb_window_t window);

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    Atoms m_atoms;
    std::shared_ptr<ApplicationResolver> m_resolver;
    std::chrono::milliseconds m_focusChangeGrace;
    QSocketNotifier* m_notifier { nullptr };

    // Nothing while the property is absent; 0 while it names no window.
    std::optional<xcb_window_t> m_activeWindow;
    // The last window the property named, and when it turned to 0 after it.
    xcb_window_t m_previousWindow { XCB_WINDOW_NONE };
    std::chrono::steady_clock::time_point m_noneSince;

    xcb_window_t m_describedWindow { XCB_WINDOW_NONE };
    std::optional<RunningApplication> m_described;

    // The last active window not of this process, and what it was found to be.
    xcb_window_t m_rememberedWindow { XCB_WINDOW_NONE };
    xcb_window_t m_rememberedDescribedWindow { XCB_WINDOW_NONE };
    std::optional<RunningApplication> m_rememberedDescribed;
    std::function<void()> m_changeHandler;
    bool m_isNotifying { false };
};

} // namespace Platform
