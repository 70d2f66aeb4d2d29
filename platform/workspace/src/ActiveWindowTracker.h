#pragma once

#include <QObject>

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QSocketNotifier;
class QWindow;

namespace Platform {

// The process's one reading of the window manager's _NET_ACTIVE_WINDOW: the
// window active now, and the last active window that is not one of this
// process's own (the window the user works in, which our windows hand the
// keyboard back to and whose application owns the "menu bar"). Everything
// that asks which window is in front, or which one the user left for ours,
// asks this one object, so no two answers can disagree.
//
// It keeps an xcb connection of its own: event selections are per
// connection, so PropertyChange on the root window here leaves Qt's own
// connection and its event mask untouched. The socket is watched on the main
// event loop so events do not pile up in the server, and readers drain it
// again before each answer, so an answer is as fresh as the server's last
// word.
//
// Main thread only: made, used and destroyed there. Shared: every holder
// keeps it alive through `shared()`; the last one to let go closes the
// connection. A broken connection leaves the last values standing and
// reports no change; nothing is thrown.
class ActiveWindowTracker final : public QObject {
    Q_OBJECT

public:
    // The process's tracker, opened on first use; nothing when no X server
    // answers at $DISPLAY or it has no _NET_ACTIVE_WINDOW atom.
    static std::shared_ptr<ActiveWindowTracker> shared();

    ~ActiveWindowTracker() override;
    ActiveWindowTracker(const ActiveWindowTracker&) = delete;
    ActiveWindowTracker& operator=(const ActiveWindowTracker&) = delete;

    // The connection, for reading other windows' properties. Replies taken
    // there may queue events the socket does not announce: call refresh()
    // after such round trips.
    xcb_connection_t* connection() const { return m_connection; }
    xcb_window_t root() const { return m_root; }
    bool isBroken() const;

    // Reads every change the server has announced.
    void refresh();

    // Nothing while the property is absent (no window manager); 0 while it
    // names no window.
    std::optional<xcb_window_t> activeWindow() const { return m_activeWindow; }
    // The window the property named before it last turned to 0, and since
    // when it has been 0 (for readers that bridge the gap while focus moves).
    xcb_window_t windowBeforeNone() const { return m_windowBeforeNone; }
    std::chrono::steady_clock::time_point noneSince() const { return m_noneSince; }
    // The last active window that is not one of ours; 0 when none was since
    // the tracker opened. It may have closed since: see windowExists.
    xcb_window_t lastForeignWindow() const { return m_lastForeignWindow; }

    bool windowExists(xcb_window_t window);
    // The QWindow of one of this process's own top-level windows (the window
    // manager names the client window, which is the QWindow's own); null for
    // another program's. Only windows that already have a native window
    // count: asking winId of the others would make one.
    static const QWindow* ownWindow(xcb_window_t window);
    // Asks the window manager to activate `window` on the user's behalf.
    void requestActivation(xcb_window_t window);

    // `listener` runs on the main event loop, never inside a reader's call,
    // after the active window changed (several changes may be told once).
    // The id removes it.
    int addChangeListener(std::function<void()> listener);
    void removeChangeListener(int id);

private:
    ActiveWindowTracker(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t activeWindowAtom);
    void readActiveWindow();
    void tellListeners();

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_atom_t m_activeWindowAtom;
    QSocketNotifier* m_notifier { nullptr };

    std::optional<xcb_window_t> m_activeWindow;
    xcb_window_t m_windowBeforeNone { XCB_WINDOW_NONE };
    std::chrono::steady_clock::time_point m_noneSince;
    xcb_window_t m_lastForeignWindow { XCB_WINDOW_NONE };

    std::map<int, std::shared_ptr<std::function<void()>>> m_listeners;
    int m_nextListener { 0 };
    bool m_isTelling { false };
};

} // namespace Platform
