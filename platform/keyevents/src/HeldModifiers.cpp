#include "HeldModifiers.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>

namespace Platform {

namespace {

KeyModifiers modifierOfKeysym(std::uint32_t keysym)
{
    switch (keysym) {
    case XKB_KEY_Shift_L:
    case XKB_KEY_Shift_R:
        return KeyModifiers::Shift;
    case XKB_KEY_Control_L:
    case XKB_KEY_Control_R:
        return KeyModifiers::Control;
    case XKB_KEY_Alt_L:
    case XKB_KEY_Alt_R:
    case XKB_KEY_Meta_L:
    case XKB_KEY_Meta_R:
        return KeyModifiers::Alt;
    case XKB_KEY_Super_L:
    case XKB_KEY_Super_R:
    case XKB_KEY_Hyper_L:
    case XKB_KEY_Hyper_R:
        return KeyModifiers::Super;
    default:
        return KeyModifiers::None;
    }
}

bool isModifierKeysym(std::uint32_t keysym)
{
    return (keysym >= XKB_KEY_Shift_L && keysym <= XKB_KEY_Hyper_R)
        || (keysym >= XKB_KEY_ISO_Lock && keysym <= XKB_KEY_ISO_Level5_Lock);
}

bool isPressed(const PressedKeys& pressed, int keycode)
{
    return (pressed[static_cast<std::size_t>(keycode / 8)] & (1U << (keycode % 8))) != 0;
}

} // namespace

bool isNonModifierKeyPressed(const CoreKeyboardMapping& mapping, const PressedKeys& pressed)
{
    for (int keycode = 0; keycode < 256; ++keycode) {
        if (!isPressed(pressed, keycode))
            continue;
        const auto keysyms = mapping.keysymsOf(static_cast<std::uint8_t>(keycode));
        if (std::none_of(keysyms.begin(), keysyms.end(), isModifierKeysym))
            return true;
    }
    return false;
}

KeyModifiers modifiersOfPressedKeys(const CoreKeyboardMapping& mapping, const PressedKeys& pressed)
{
    KeyModifiers held = KeyModifiers::None;
    for (int keycode = 0; keycode < 256; ++keycode) {
        if (!isPressed(pressed, keycode))
            continue;
        for (const std::uint32_t keysym : mapping.keysymsOf(static_cast<std::uint8_t>(keycode)))
            held = held | modifierOfKeysym(keysym);
    }
    return held;
}

} // namespace Platform
