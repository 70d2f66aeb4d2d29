#pragma once

#include <TolvanUI/EventModifiers.h>
#include <TolvanUI/LocalEventsMonitor.h>

#include <QChar>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace TolvanUI {

// A key a key-down handler waits for: a key equivalent or a character (both
// compared with the first character the key types without modifiers but
// Shift), or a virtual key code.
struct KeyboardKey {
    enum class Kind { KeyEquivalent, Code, Character };

    Kind kind { Kind::KeyEquivalent };
    QChar character;
    std::int64_t code { 0 };

    static KeyboardKey key(QChar equivalent) { return { Kind::KeyEquivalent, equivalent, 0 }; }
    static KeyboardKey keyCode(std::int64_t virtualKeyCode) { return { Kind::Code, {}, virtualKeyCode }; }
    static KeyboardKey fromCharacter(QChar value) { return { Kind::Character, value, 0 }; }

    bool operator==(const KeyboardKey&) const = default;
};

enum class ModifierMatching {
    // The event's modifiers must equal the required ones; Caps Lock counts.
    Exact,
    // Any modifiers match.
    Ignore,
};

// The first of `keys` that the key-down event matches, or nullopt.
std::optional<KeyboardKey> matchKey(const Platform::Event& event, const std::vector<KeyboardKey>& keys,
    EventModifiers required, ModifierMatching matching);

// Runs a monitor while its view is shown: started when the view is shown
// (or at once when it already is), stopped when it is hidden. A child of the
// view, so it goes with it. Main thread only.
class KeyboardEvents final : public QObject {
    Q_OBJECT
public:
    KeyboardEvents(QWidget& view, std::unique_ptr<LocalEventsMonitor> monitor);

    LocalEventsMonitor& monitor() const { return *m_monitor; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<LocalEventsMonitor> m_monitor;
};

using EventHandler = LocalEventsMonitor::Handler;

KeyboardEvents* onKeyDown(QWidget& view, EventHandler handler);
// Calls `action` with the first matching key and swallows the event; other
// key-downs go on.
KeyboardEvents* onKeyDown(QWidget& view, std::vector<KeyboardKey> keys, EventModifiers required,
    ModifierMatching matching, std::function<void(const KeyboardKey&)> action);
KeyboardEvents* onKeyUp(QWidget& view, EventHandler handler);
// Never swallows the flags-changed event.
KeyboardEvents* onModifierFlagsChanged(QWidget& view, std::function<void(EventModifiers)> action);

} // namespace TolvanUI
