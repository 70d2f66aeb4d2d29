#include <Platform/KeyEventsImpl.h>

#include <Platform/KeyEventsError.h>
#include <Platform/MainThreadCheck.h>

#include "CoreKeyboardMapping.h"
#include "HeldModifiers.h"
#include "KeymapLookup.h"
#include "X11Keyboard.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>

namespace Platform {

namespace {

// "U+0076": characters are named by code point, so no message carries text.
std::string codePoint(char32_t character)
{
    std::array<char, 16> buffer {};
    std::snprintf(buffer.data(), buffer.size(), "U+%04X", static_cast<unsigned>(character));
    return buffer.data();
}

} // namespace

KeyEventsImpl::KeyEventsImpl(Scheduler& scheduler)
    : m_scheduler(scheduler)
{
}

KeyEventsImpl::~KeyEventsImpl()
{
    m_restoreTimer.reset();
    restoreSpareBindings();
}

bool KeyEventsImpl::canPostEvents() const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto connected = keyboard();
    return connected && (*connected)->hasXTest();
}

Status KeyEventsImpl::postKeystroke(char32_t character, KeyModifiers modifiers, UnmappedCharacter whenUnmapped)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto connected = keyboard();
    TOLVAN_TRY(connected);
    X11Keyboard& keyboard = **connected;
    if (!keyboard.hasXTest())
        return keyEventsError(KeyEventsErrorCode::NoEventPosting, "The X display cannot take posted events (no XTEST)");

    auto keymap = keyboard.readKeymap();
    TOLVAN_TRY(keymap);
    std::optional<KeyPosition> key = findKeyForCharacter(*keymap, character);
    if (!key && whenUnmapped == UnmappedCharacter::BindSpareKeycode) {
        auto bound = bindSpareKeycode(keyboard, character);
        TOLVAN_TRY(bound);
        key = *bound;
    }
    if (!key) {
        return keyEventsError(KeyEventsErrorCode::NoKeyForCharacter,
            "No key types " + codePoint(character) + " in the current keyboard layout");
    }
    // Counted from this keystroke: the receiving application has yet to read it.
    if (isSpareKeycode(key->keycode))
        holdSpareBindings();

    auto events = composeKeystroke(*keymap, *key, modifiers);
    TOLVAN_TRY(events);
    return keyboard.post(*events);
}

Result<KeyModifiers> KeyEventsImpl::heldModifiers() const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto connected = keyboard();
    TOLVAN_TRY(connected);
    auto pressed = (*connected)->readPressedKeys();
    TOLVAN_TRY(pressed);
    auto mapping = (*connected)->readCoreMapping();
    TOLVAN_TRY(mapping);
    return modifiersOfPressedKeys(*mapping, *pressed);
}

Result<bool> KeyEventsImpl::isNonModifierKeyHeld() const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto connected = keyboard();
    TOLVAN_TRY(connected);
    auto pressed = (*connected)->readPressedKeys();
    TOLVAN_TRY(pressed);
    auto mapping = (*connected)->readCoreMapping();
    TOLVAN_TRY(mapping);
    return isNonModifierKeyPressed(*mapping, *pressed);
}

Result<X11Keyboard*> KeyEventsImpl::keyboard() const
{
    if (m_keyboard && m_keyboard->isBroken())
        m_keyboard.reset();
    if (!m_keyboard) {
        auto connected = X11Keyboard::connect();
        TOLVAN_TRY(connected);
        m_keyboard = std::move(*connected);
    }
    return m_keyboard.get();
}

Result<KeyPosition> KeyEventsImpl::bindSpareKeycode(X11Keyboard& keyboard, char32_t character)
{
    const xkb_keysym_t keysym = character == 0 ? XKB_KEY_NoSymbol : xkb_utf32_to_keysym(character);
    if (keysym == XKB_KEY_NoSymbol) {
        return keyEventsError(KeyEventsErrorCode::NoKeyForCharacter,
            "No keysym stands for " + codePoint(character));
    }
    auto mapping = keyboard.readCoreMapping();
    TOLVAN_TRY(mapping);
    const std::optional<std::uint8_t> spare = findSpareKeycode(*mapping);
    if (!spare) {
        return keyEventsError(KeyEventsErrorCode::NoKeyForCharacter,
            "No key types " + codePoint(character) + " in the current keyboard layout and no unused keycode is left");
    }
    // The same keysym on both levels, so a held Shift cannot make the key type nothing.
    const std::array<std::uint32_t, 2> keysyms { keysym, keysym };
    TOLVAN_TRY(keyboard.changeMapping(*spare, keysyms));
    m_spareBindings.push_back({ *spare, keysym });
    return KeyPosition { *spare, KeyModifiers::None };
}

bool KeyEventsImpl::isSpareKeycode(std::uint8_t keycode) const
{
    return std::any_of(m_spareBindings.begin(), m_spareBindings.end(),
        [keycode](const SpareBinding& binding) { return binding.keycode == keycode; });
}

void KeyEventsImpl::holdSpareBindings()
{
    // Replacing the handle stops the earlier timer.
    m_restoreTimer = m_scheduler.scheduleOnce(kSpareKeycodeHoldTime, [this] { restoreSpareBindings(); });
}

void KeyEventsImpl::restoreSpareBindings()
{
    if (m_spareBindings.empty())
        return;
    const std::vector<SpareBinding> bindings = std::exchange(m_spareBindings, {});
    // Without the display there is nothing left to restore.
    auto connected = keyboard();
    if (!connected)
        return;
    auto mapping = (*connected)->readCoreMapping();
    if (!mapping)
        return;
    const std::array<std::uint32_t, 2> noSymbol { 0, 0 };
    for (const SpareBinding& binding : bindings) {
        if (holdsOnly(*mapping, binding.keycode, binding.keysym))
            (void)(*connected)->changeMapping(binding.keycode, noSymbol);
    }
}

} // namespace Platform
