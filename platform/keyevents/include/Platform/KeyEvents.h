#pragma once

#include <Platform/Result.h>

#include <cstdint>

namespace Platform {

// Modifier keys held down around a posted key; combine with |.
enum class KeyModifiers : std::uint8_t {
    None = 0,
    Shift = 1 << 0,
    Control = 1 << 1,
    Alt = 1 << 2,
    Super = 1 << 3,
};

constexpr KeyModifiers operator|(KeyModifiers left, KeyModifiers right)
{
    return static_cast<KeyModifiers>(static_cast<std::uint8_t>(left) | static_cast<std::uint8_t>(right));
}

constexpr KeyModifiers operator&(KeyModifiers left, KeyModifiers right)
{
    return static_cast<KeyModifiers>(static_cast<std::uint8_t>(left) & static_cast<std::uint8_t>(right));
}

constexpr bool hasModifier(KeyModifiers set, KeyModifiers modifier) { return (set & modifier) == modifier; }

// What posting does when no key of the current layout types the character.
enum class UnmappedCharacter {
    // Report NoKeyForCharacter and post nothing.
    Fail,
    // Bind an unused keycode to the character for the keystroke. A layout
    // without Latin letters (Russian alone) has no key that types "v", yet
    // applications read Ctrl plus the keysym "v" as paste.
    BindSpareKeycode,
};

// Where a character is typed: the X11 keycode and the modifiers that select
// the level it sits on (none, or Shift).
struct KeyPosition {
    std::uint8_t keycode { 0 };
    KeyModifiers levelModifiers { KeyModifiers::None };

    bool operator==(const KeyPosition&) const = default;
};

// Posts keyboard events to whatever window has the keyboard focus, as if the
// user typed them. The X11 implementation is KeyEventsImpl; tests use
// FakeKeyEvents.
class KeyEvents {
public:
    virtual ~KeyEvents() = default;

    // Whether the display lets this process post keyboard events (the XTEST
    // extension is there). False when no display can be reached.
    virtual bool canPostEvents() const = 0;

    // Presses the modifier keys of `modifiers` and of the level the character
    // sits on (each once, in the order Shift, Control, Alt, Super), then the
    // key that types `character` in the current layout and group; then
    // releases all of them in reverse order. Modifier keys the user holds
    // down at the time stay down.
    // The layout is read afresh on every call, so a layout switched between
    // two keystrokes takes effect at once. Among several keys that type the
    // character, an unshifted one wins over a shifted one and then the lowest
    // keycode wins; a level that needs any other modifier (AltGr) counts as
    // no key. Locks (Caps Lock) are left as the user set them.
    //
    // Fails with NoKeyForCharacter when no key types the character and
    // `whenUnmapped` is Fail, or no unused keycode is left to bind; nothing is
    // posted then. Returns once the events are posted; it does not wait for
    // the receiving application.
    [[nodiscard]] virtual Status postKeystroke(char32_t character, KeyModifiers modifiers,
        UnmappedCharacter whenUnmapped) = 0;

    // The modifier keys held down on the keyboard now, read from the
    // server's key map (keys whose keysyms are Shift, Control, Alt or Meta,
    // Super). A posted keystroke takes them on, so a caller waits until the
    // ones it does not want are up.
    [[nodiscard]] virtual Result<KeyModifiers> heldModifiers() const = 0;

    // Whether a key other than a modifier key (a letter, a function key) is
    // held down now, read from the server's key map. While the key of a
    // global shortcut is down, the shortcut's grab takes every key event,
    // posted ones included; so a keystroke posted in answer to a shortcut
    // waits until this is false, or the window it is meant for never sees it.
    [[nodiscard]] virtual Result<bool> isNonModifierKeyHeld() const = 0;
};

} // namespace Platform
