#pragma once

#include <QFlags>

#include <cstdint>

namespace TolvanUI {

// The modifiers a declarative key handler asks for.
enum class EventModifier : std::uint8_t {
    CapsLock = 1 << 0,
    Shift = 1 << 1,
    Control = 1 << 2,
    Option = 1 << 3,
    Command = 1 << 4,
};
Q_DECLARE_FLAGS(EventModifiers, EventModifier)
Q_DECLARE_OPERATORS_FOR_FLAGS(EventModifiers)

// The modifiers of an event's stored modifier bits: Caps Lock 0x10000, Shift
// 0x20000, Control 0x40000, Option 0x80000, Command 0x100000; every other bit
// (numeric pad, function, help, device bits) is dropped.
EventModifiers eventModifiers(std::uint64_t modifierFlags);

} // namespace TolvanUI
