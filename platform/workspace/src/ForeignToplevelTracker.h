#pragma once

#include <Platform/WaylandConnection.h>

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace Platform {

// Which Wayland window is active, from the compositor's list of toplevel
// windows (the wlr foreign-toplevel protocol): the app_id of the window in
// the activated state, and of the last activated one that is not ours.
// X11 programs under XWayland show up there too; their own X11 properties
// say more, which is why the workspace asks X11 first while an XWayland
// window is active.
//
// Threads: the protocol objects live on the connection's thread; each
// committed change ("done") is handed to the main thread, where the answers
// and the listeners live. Main thread only otherwise: made, asked and
// destroyed there. A broken connection leaves no window active.
// A QObject only to be the context of the calls handed to the main thread.
class ForeignToplevelTracker final : public QObject {
public:
    // Nothing when the compositor offers no foreign-toplevel manager.
    static std::unique_ptr<ForeignToplevelTracker> open(std::shared_ptr<WaylandConnection> connection);

    ~ForeignToplevelTracker() override;
    ForeignToplevelTracker(const ForeignToplevelTracker&) = delete;
    ForeignToplevelTracker& operator=(const ForeignToplevelTracker&) = delete;

    // The app_id of the activated window; nothing when no window is
    // activated (the compositor's own surfaces, an empty desktop). An empty
    // text when the activated window names no app_id.
    std::optional<QString> activeAppId() const { return m_activeAppId; }
    // The app_id of the last window activated that is not one of this
    // process's own, and when that was; nothing before the first.
    std::optional<QString> lastForeignAppId() const { return m_lastForeignAppId; }
    std::chrono::steady_clock::time_point lastForeignActivation() const { return m_lastForeignActivation; }

    // The last window activated that is not ours, while it is open: a
    // number of the tracker's own (0 for none).
    std::uint64_t lastForeignToplevel() const { return m_lastForeignToplevel; }
    // Whether that window is the activated one now.
    bool isLastForeignActive() const { return m_lastForeignToplevel != 0 && m_activeToplevel == m_lastForeignToplevel; }
    // Asks the compositor to activate that window for our seat (the
    // compositor may refuse); the change listeners hear when it did.
    void activateLastForeign();

    // `listener` runs on the main thread after the activated window changed.
    int addChangeListener(std::function<void()> listener);
    void removeChangeListener(int id);

    // Whether an app_id names this process (its windows are X11 ones that
    // the compositor lists as well).
    static bool isOwnAppId(const QString& appId);

    struct Listener;

private:
    ForeignToplevelTracker() = default;
    void take(std::optional<QString> activeAppId, std::uint64_t activeToplevel, std::uint64_t closedToplevel);

    std::shared_ptr<WaylandConnection> m_connection;
    std::shared_ptr<Listener> m_listener;
    std::optional<QString> m_activeAppId;
    std::optional<QString> m_lastForeignAppId;
    std::chrono::steady_clock::time_point m_lastForeignActivation {};
    std::uint64_t m_activeToplevel { 0 };
    std::uint64_t m_lastForeignToplevel { 0 };
    std::map<int, std::function<void()>> m_changeListeners;
    int m_nextChangeListener { 0 };
};

} // namespace Platform
