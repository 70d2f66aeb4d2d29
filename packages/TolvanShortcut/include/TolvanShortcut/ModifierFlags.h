#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

class QKeyEvent;

namespace TolvanShortcut {

enum class ModifierFormat {
    // The symbols alone: "⌃⌥⇧⌘".
    Short,
    // The Linux key names joined by "+", in Qt's order: "Super+Ctrl+Alt+Shift".
    Full,
};

// The modifier flags of a shortcut, in the units the stored shortcuts keep.
// On X11 Command stands for Ctrl, Option for Alt and Control for Super, as
// Qt maps them; Shift is Shift. A plain value type.
struct ModifierFlags {
    static constexpr std::uint64_t kCapsLock = 0x10000;
    static constexpr std::uint64_t kShift = 0x20000;
    static constexpr std::uint64_t kControl = 0x40000;
    static constexpr std::uint64_t kOption = 0x80000;
    static constexpr std::uint64_t kCommand = 0x100000;
    static constexpr std::uint64_t kNumericPad = 0x200000;
    static constexpr std::uint64_t kHelp = 0x400000;
    static constexpr std::uint64_t kFunction = 0x800000;
    static constexpr std::uint64_t kDeviceIndependentMask = 0xFFFF0000;

    std::uint64_t rawValue { 0 };

    constexpr bool contains(std::uint64_t flags) const { return (rawValue & flags) == flags; }

    // Control, Option, Shift and Command, in that order, with nothing
    // between them; every other bit is left out.
    QString displayString(ModifierFormat format) const;

    // The set's own text form, displayString(ModifierFormat::Short).
    QString description() const { return displayString(ModifierFormat::Short); }

    // The flags a Qt key event carries: Ctrl, Alt, Meta (Super), Shift and
    // the keypad flag from its modifiers, Caps Lock from its native (X11)
    // modifier state.
    static ModifierFlags fromKeyEvent(const QKeyEvent& event);

    bool operator==(const ModifierFlags&) const = default;
};

} // namespace TolvanShortcut

template<>
struct std::hash<TolvanShortcut::ModifierFlags> {
    std::size_t operator()(const TolvanShortcut::ModifierFlags& flags) const noexcept
    {
        return std::hash<std::uint64_t> {}(flags.rawValue);
    }
};
