#pragma once

#include <TolvanShortcut/ModifierFlags.h>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

class QKeyEvent;

namespace TolvanShortcut {

// A keyboard shortcut: a virtual key code, which names a key by its position
// on the keyboard (9 is the key right of "c" on a US keyboard, whatever the
// layout makes it type), and the raw modifier flags. The one shortcut value
// of the program: settings store it (ShortcutStorage), the global shortcut
// monitor registers it, the recorder makes it. A plain value type; two
// shortcuts are equal when both fields are, so Caps Lock makes a difference.
//
// The texts (description, keyName, keyEquivalent) read the keyboard layout
// through the hot-key center and are for the main thread.
struct Shortcut {
    // A key by virtual key code.
    struct Key {
        static const Key kReturn;
        static const Key kEscape;
        static const Key kDelete;
        static const Key kForwardDelete;

        constexpr explicit Key(std::int64_t code)
            : keyCode(code)
        {
        }
        // The key of a one-character name of the key-name tables: a letter
        // (either case), a digit, or one of = - ] [ " ; \ , / . — the quote
        // key is named by the double quote. Any other name stops the process
        // with "Unknown shortcut key".
        explicit Key(std::string_view name);

        std::int64_t keyCode;

        bool operator==(const Key&) const = default;
    };

    constexpr Shortcut(std::int64_t code, std::uint64_t modifiers)
        : keyCode(code)
        , internalModifiers(modifiers)
    {
    }
    // Keeps every bit of the flags.
    constexpr Shortcut(std::int64_t code, ModifierFlags modifiers)
        : keyCode(code)
        , internalModifiers(modifiers.rawValue)
    {
    }

    // The shortcut a key press (or a modifier key's press or release) makes:
    // its modifier flags without the numeric-pad and function bits, and its
    // key's virtual key code. Nothing without a modifier, and nothing for a
    // key that has no virtual key code.
    static std::optional<Shortcut> fromKeyEvent(const QKeyEvent& event);

    ModifierFlags modifierFlags() const { return ModifierFlags { internalModifiers }; }

    // The modifier symbols followed by the key's name: "⇧⌘V".
    QString description() const;
    // As a Linux user reads it, for what is shown: "Ctrl+Shift+V", "Ctrl+[".
    QString shownText() const;
    // The key's name alone: "V", "↩", "F5", "Space"; empty for a key the
    // layout cannot name.
    QString keyName() const;
    // The key as a menu item's key equivalent: "v", "↩", " " for Space, the
    // function-key character for F1 to F19, else empty.
    QString keyEquivalent() const;

    std::int64_t keyCode;
    std::uint64_t internalModifiers;

    bool operator==(const Shortcut&) const = default;
};

inline constexpr Shortcut::Key Shortcut::Key::kReturn { 36 };
inline constexpr Shortcut::Key Shortcut::Key::kEscape { 53 };
inline constexpr Shortcut::Key Shortcut::Key::kDelete { 51 };
inline constexpr Shortcut::Key Shortcut::Key::kForwardDelete { 117 };

} // namespace TolvanShortcut

template<>
struct std::hash<TolvanShortcut::Shortcut> {
    std::size_t operator()(const TolvanShortcut::Shortcut& shortcut) const noexcept
    {
        const std::size_t first = std::hash<std::int64_t> {}(shortcut.keyCode);
        const std::size_t second = std::hash<std::uint64_t> {}(shortcut.internalModifiers);
        return first ^ (second + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
    }
};
