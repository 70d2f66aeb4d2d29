/*
 * Stands in for real key posting by looking characters up in a map and recording the keystrokes
 * that would be sent. The setters decide which failures occur, and postKeystroke checks them in a
 * fixed order: display, posting, layout, spare keycode. Only a keystroke that succeeds is
 * recorded.
 */
#include "FakeKeyEvents.h"

#include <Platform/KeyEventsError.h>

#include <utility>

namespace Platform {

namespace {

// Keycodes run on within a row, so a letter's keycode is the row's first plus its place: 'e' is 24
// + 2 = 26 and 'm' is 52 + 6 = 58.
std::map<char32_t, KeyPosition> usLetters()
{
    // Rows of the evdev keycodes: q w e r t y u i o p, a s d f g h j k l, z x c v b n m.
    const std::pair<const char*, std::uint8_t> rows[]
        = { { "qwertyuiop", 24 }, { "asdfghjkl", 38 }, { "zxcvbnm", 52 } };
    std::map<char32_t, KeyPosition> layout;
    for (const auto& [letters, firstKeycode] : rows) {
        std::uint8_t keycode = firstKeycode;
        for (const char* letter = letters; *letter != '\0'; ++letter)
            layout[static_cast<char32_t>(*letter)] = KeyPosition { keycode++, KeyModifiers::None };
    }
    return layout;
}

} // namespace

FakeKeyEvents::FakeKeyEvents()
    : m_layout(usLetters())
{
}

bool FakeKeyEvents::canPostEvents() const
{
    // Counted before the answer is known, so refusals count too. postKeystroke reads the flags
    // directly and leaves this count alone.
    ++m_canPostEventsCallCount;
    return m_hasDisplay && m_canPostEvents;
}

Status FakeKeyEvents::postKeystroke(char32_t character, KeyModifiers modifiers, UnmappedCharacter whenUnmapped)
{
    if (!m_hasDisplay)
        return keyEventsError(KeyEventsErrorCode::NoDisplay, "Cannot connect to the X display");
    if (!m_canPostEvents)
        return keyEventsError(KeyEventsErrorCode::NoEventPosting, "The X display cannot take posted events (no XTEST)");
    if (auto found = m_layout.find(character); found != m_layout.end()) {
        // The modifiers asked for and those the key itself needs are recorded separately, not
        // merged.
        m_posted.push_back({ character, modifiers, found->second, false });
        return {};
    }
    // A mapped character never gets here, so a spare keycode is used only as a last resort. It is
    // not used up: later unmapped characters get the same one.
    if (whenUnmapped == UnmappedCharacter::BindSpareKeycode && m_spareKeycode && character != 0) {
        m_posted.push_back({ character, modifiers, KeyPosition { *m_spareKeycode, KeyModifiers::None }, true });
        return {};
    }
    return keyEventsError(KeyEventsErrorCode::NoKeyForCharacter, "No key types the character in the fake layout");
}

Result<KeyModifiers> FakeKeyEvents::heldModifiers() const
{
    ++m_heldModifiersCallCount;
    if (!m_hasDisplay)
        return keyEventsError(KeyEventsErrorCode::NoDisplay, "Cannot connect to the X display");
    return m_heldModifiers;
}

Result<bool> FakeKeyEvents::isNonModifierKeyHeld() const
{
    if (!m_hasDisplay)
        return keyEventsError(KeyEventsErrorCode::NoDisplay, "Cannot connect to the X display");
    return m_isNonModifierKeyHeld;
}

} // namespace Platform
