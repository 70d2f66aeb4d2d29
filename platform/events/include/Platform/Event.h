#pragma once

#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <cstdint>
#include <optional>

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace Platform {

// The kinds of input the kit's screens watch, numbered as the stored event
// masks number them (a mask bit is 1 shifted by the kind).
enum class EventType : int {
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    RightMouseUp = 4,
    KeyDown = 10,
    KeyUp = 11,
    FlagsChanged = 12,
    ScrollWheel = 22,
};

namespace EventMask {
inline constexpr std::uint64_t kLeftMouseDown = 1u << 1;
inline constexpr std::uint64_t kLeftMouseUp = 1u << 2;
inline constexpr std::uint64_t kRightMouseDown = 1u << 3;
inline constexpr std::uint64_t kRightMouseUp = 1u << 4;
inline constexpr std::uint64_t kKeyDown = 1u << 10;
inline constexpr std::uint64_t kKeyUp = 1u << 11;
inline constexpr std::uint64_t kFlagsChanged = 1u << 12;
inline constexpr std::uint64_t kScrollWheel = 1u << 22;
} // namespace EventMask

constexpr std::uint64_t eventMaskBit(EventType type) { return std::uint64_t { 1 } << static_cast<int>(type); }

// One input event as a screen sees it. Modifier flags are the stored bits
// (Command for Ctrl, Option for Alt, Control for Super, Shift, Caps Lock);
// the key code is the virtual key code of the key's position, absent for
// keys that have none. A plain value; `window` may go away meanwhile.
struct Event {
    EventType type { EventType::KeyDown };
    std::uint64_t modifierFlags { 0 };
    std::optional<std::int64_t> keyCode;
    // What the key typed, and what it types with no modifier but Shift;
    // empty for keys that type nothing.
    QString characters;
    QString charactersIgnoringModifiers;
    bool isARepeat { false };
    // 1 for a single press, 2 for the second of a double click, 3 for a
    // triple click, and so on; 0 for every other kind.
    int clickCount { 0 };
    QPointF windowPosition;
    QPointF globalPosition;
    // Wheel steps in eighths of a degree, and pixel deltas where the device
    // gives them.
    QPoint angleDelta;
    QPoint pixelDelta;
    QPointer<QWindow> window;

    static Event fromKeyEvent(const QKeyEvent& event, QWindow* window);
    // A key event of a modifier key: the flags after the change.
    static Event flagsChangedFrom(const QKeyEvent& event, QWindow* window);
    static std::optional<Event> fromMouseEvent(const QMouseEvent& event, int clickCount, QWindow* window);
    static Event fromWheelEvent(const QWheelEvent& event, QWindow* window);
};

// Whether the key is one that changes modifier flags (Shift, Ctrl, Alt, Super,
// Meta, Caps Lock); such keys give flags-changed events, not key events.
bool isModifierKey(int qtKey);

} // namespace Platform
