#pragma once

#include <Platform/ClickCounter.h>
#include <Platform/Event.h>

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace Platform {

// The application's local event monitors: handlers that see input of this
// process before widgets and shortcuts do, and may swallow it by returning
// nullopt. Each physical event reaches each matching monitor once, in the
// order the monitors were added:
// - mouse buttons and the wheel where they first arrive, at their QWindow;
// - key presses at the shortcut-override step, before any QAction shortcut,
//   so a swallowed key fires none; the press that follows is then not seen
//   again, and is dropped when it was swallowed;
// - key releases at their QWindow;
// - presses and releases of modifier keys as flags-changed events only.
//
// Main thread only. One instance lives for the process (shared()); it
// installs one application event filter with the first monitor. A handler
// may add or remove monitors; those take effect from the next event.
class LocalEventMonitors final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<std::optional<Event>(const Event&)>;
    using Token = std::uint64_t;

    static LocalEventMonitors& shared();

    [[nodiscard]] Token add(std::uint64_t mask, Handler handler);
    // An unknown or already removed token is ignored.
    void remove(Token token);
    std::size_t count() const { return m_monitors.size(); }

    // Hands an event to the monitors that match it; true when one swallowed
    // it. Later monitors do not see a swallowed event.
    bool dispatch(const Event& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LocalEventMonitors();

    struct KeyPress {
        std::uint64_t timestamp;
        int key;
        std::uint32_t scanCode;
        bool operator==(const KeyPress&) const = default;
    };
    bool handleKeyPress(const class QKeyEvent& event, QWindow* window, bool atShortcutOverride);
    bool handleMouse(QObject* watched, QEvent* event);

    std::map<Token, std::pair<std::uint64_t, Handler>> m_monitors;
    Token m_nextToken { 1 };
    bool m_filterInstalled { false };
    std::optional<KeyPress> m_lastPress;
    bool m_lastPressSwallowed { false };
    bool m_lastMousePressSwallowed { false };
    ClickCounter m_clicks;
};

} // namespace Platform
