#pragma once

#include <Platform/KeyEvents.h>

#include "CoreKeyboardMapping.h"

#include <array>
#include <cstdint>

namespace Platform {

// The core protocol's key map: bit k of byte k / 8 is set while keycode k
// is held down.
using PressedKeys = std::array<std::uint8_t, 32>;

// The modifiers whose keys are among the pressed ones, told by the keysyms
// the mapping gives those keys: Shift_L/R, Control_L/R, Alt_L/R and Meta_L/R
// (Alt), Super_L/R and Hyper_L/R (Super). AltGr (ISO_Level3_Shift) and the
// lock keys are none of these.
KeyModifiers modifiersOfPressedKeys(const CoreKeyboardMapping& mapping, const PressedKeys& pressed);

// Whether a pressed key types something other than a modifier: a key with a
// keysym none of whose keysyms is a modifier, level, group or lock key
// (Shift_L ... Hyper_R, ISO_Lock ... ISO_Level5_Lock). A pressed keycode with
// no keysym at all counts too: a shortcut may be grabbed on it all the same.
bool isNonModifierKeyPressed(const CoreKeyboardMapping& mapping, const PressedKeys& pressed);

} // namespace Platform
