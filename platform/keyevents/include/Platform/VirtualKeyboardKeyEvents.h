#pragma once

#include <Platform/KeyEvents.h>

#include <memory>

namespace Platform {

class WaylandConnection;

// Posts keystrokes through the compositor's virtual keyboard
// (zwp_virtual_keyboard_v1, offered by wlroots desktops such as sway): they
// reach whichever window has the seat's keyboard, Wayland or XWayland, with
// no permission to ask for.
//
// The virtual keyboard types with a keymap of its own, uploaded once: the
// session's default layout as xkbcommon compiles it (XKB_DEFAULT_LAYOUT and
// the other XKB_DEFAULT_ variables, else "us"), or "us" when that has no key
// for a character asked for. Keys are looked up in that keymap, which never
// changes under us; while our keys are typed the compositor hands it to the
// window in front (and XWayland takes it on), which is why the X11 side
// reads its keymap afresh for every lookup.
//
// A keystroke is the modifier keys down (each with the modifier state the
// keymap gives it), the character's key down and up, the modifiers up.
// The keyboard's state is not ours to read: heldModifiers() answers none and
// isNonModifierKeyHeld() false; the compositor keeps this keyboard's
// modifiers apart from the user's.
//
// Main thread only; the protocol objects live on the connection's thread.
class VirtualKeyboardKeyEvents final : public KeyEvents {
public:
    // Nothing when the compositor offers no virtual keyboard manager or seat,
    // or no keymap compiles.
    static std::unique_ptr<VirtualKeyboardKeyEvents> open(std::shared_ptr<WaylandConnection> connection);

    ~VirtualKeyboardKeyEvents() override;
    VirtualKeyboardKeyEvents(const VirtualKeyboardKeyEvents&) = delete;
    VirtualKeyboardKeyEvents& operator=(const VirtualKeyboardKeyEvents&) = delete;

    // KeyEvents. False once the connection broke.
    bool canPostEvents() const override;
    // Fails with NoKeyForCharacter when neither keymap types the character,
    // NoModifierKey when a modifier has no key, NoDisplay when the
    // connection broke; `whenUnmapped` plays no part (no keycode is bound).
    [[nodiscard]] Status postKeystroke(char32_t character, KeyModifiers modifiers,
        UnmappedCharacter whenUnmapped) override;
    [[nodiscard]] Result<KeyModifiers> heldModifiers() const override { return KeyModifiers::None; }
    [[nodiscard]] Result<bool> isNonModifierKeyHeld() const override { return false; }

    struct Keyboard;

private:
    VirtualKeyboardKeyEvents() = default;

    std::shared_ptr<WaylandConnection> m_connection;
    std::shared_ptr<Keyboard> m_keyboard;
};

} // namespace Platform
