#include "HeldModifiers.h"

#include <xkbcommon/xkbcommon-keysyms.h>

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

} // namespace

KeyModifiers modifiersOfPressedKeys(const CoreKeyboardMapping& mapping, const PressedKeys& pressed)
{
    KeyModifiers held = KeyModifiers::None;
    for (int keycode = 0; keycode < 256; ++keycode) {
        if ((pressed[static_cast<std::size_t>(keycode / 8)] & (1U << (keycode % 8))) == 0)
            continue;
        for (const std::uint32_t keysym : mapping.keysymsOf(static_cast<std::uint8_t>(keycode)))
            held = held | modifierOfKeysym(keysym);
    }
    return held;
}

} // namespace Platform
