#pragma once

#include <Platform/KeyEvents.h>

#include "XkbPointers.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Platform {

// X11 keycodes are one byte; xkbcommon keymaps reach further.
constexpr std::uint8_t kMinX11Keycode = 8;
constexpr std::uint8_t kMaxX11Keycode = 255;

// The key that types `character` in the group the state has in effect for
// each key. Unshifted levels are searched before Shift levels, each from the
// lowest keycode up; levels that need any other modifier (AltGr, NumLock) do
// not count. Nothing for U+0000 and for characters no key types.
std::optional<KeyPosition> findKeyForCharacter(const Keymap& keymap, char32_t character);

// The key that sends `keysym` without any modifier, lowest keycode first.
std::optional<std::uint8_t> findUnmodifiedKey(const Keymap& keymap, xkb_keysym_t keysym);

enum class KeyDirection { Press, Release };

struct KeyEvent {
    std::uint8_t keycode { 0 };
    KeyDirection direction { KeyDirection::Press };

    bool operator==(const KeyEvent&) const = default;
};

// The events of one keystroke: each modifier of `modifiers` and of the key's
// level pressed (Shift, Control, Alt, Super, each once), the key pressed and
// released, the modifiers released in reverse order. NoModifierKey when the
// layout has no key for a modifier.
[[nodiscard]] Result<std::vector<KeyEvent>> composeKeystroke(const Keymap& keymap, KeyPosition key,
    KeyModifiers modifiers);

} // namespace Platform
