#pragma once

#include <Platform/KeyEvents.h>

#include <cstdint>
#include <map>
#include <utility>
#include <optional>
#include <vector>

namespace Platform {

// Key events for tests of code that posts keystrokes: the test declares the
// layout (which key types which character) and whether a spare keycode is
// free, and reads back the keystrokes that were posted. It answers as
// KeyEventsImpl does: NoKeyForCharacter when no key types the character and
// binding is not asked for or no spare keycode is free, NoDisplay when it is
// told it has no display; a keystroke that fails posts nothing.
//
// The layout starts as the us one for the Latin letters (keycodes as X11's
// evdev keymap has them, unshifted) with spare keycode 255. Main thread only,
// like the real one.
class FakeKeyEvents final : public KeyEvents {
public:
    struct PostedKeystroke {
        char32_t character { 0 };
        KeyModifiers modifiers { KeyModifiers::None };
        KeyPosition key;
        // The key is a spare keycode bound for this keystroke.
        bool isSpareKeycode { false };

        bool operator==(const PostedKeystroke&) const = default;
    };

    FakeKeyEvents();

    void setCanPostEvents(bool canPostEvents) { m_canPostEvents = canPostEvents; }
    void setHasDisplay(bool hasDisplay) { m_hasDisplay = hasDisplay; }
    // Replaces the layout; no key types a character left out.
    void setLayout(std::map<char32_t, KeyPosition> layout) { m_layout = std::move(layout); }
    void setSpareKeycode(std::optional<std::uint8_t> keycode) { m_spareKeycode = keycode; }

    // The modifier keys the user holds, as heldModifiers reports them.
    void setHeldModifiers(KeyModifiers modifiers) { m_heldModifiers = modifiers; }
    int heldModifiersCallCount() const { return m_heldModifiersCallCount; }
    // Whether a key other than a modifier is held, as isNonModifierKeyHeld
    // reports it.
    void setNonModifierKeyHeld(bool held) { m_isNonModifierKeyHeld = held; }

    const std::vector<PostedKeystroke>& postedKeystrokes() const { return m_posted; }
    int canPostEventsCallCount() const { return m_canPostEventsCallCount; }

    // KeyEvents
    bool canPostEvents() const override;
    [[nodiscard]] Status postKeystroke(char32_t character, KeyModifiers modifiers,
        UnmappedCharacter whenUnmapped) override;
    [[nodiscard]] Result<KeyModifiers> heldModifiers() const override;
    [[nodiscard]] Result<bool> isNonModifierKeyHeld() const override;

private:
    KeyModifiers m_heldModifiers { KeyModifiers::None };
    bool m_isNonModifierKeyHeld { false };
    mutable int m_heldModifiersCallCount { 0 };
    bool m_canPostEvents { true };
    bool m_hasDisplay { true };
    std::map<char32_t, KeyPosition> m_layout;
    std::optional<std::uint8_t> m_spareKeycode { 255 };
    std::vector<PostedKeystroke> m_posted;
    mutable int m_canPostEventsCallCount { 0 };
};

} // namespace Platform
