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

} // namespace Platform
