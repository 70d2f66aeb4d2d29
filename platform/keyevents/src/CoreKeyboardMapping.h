#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Platform {

// The core protocol's keyboard mapping: `keysymsPerKeycode` keysyms for each
// keycode from `firstKeycode` on, 0 (NoSymbol) where a column is empty. It is
// what a spare keycode is picked from and bound through.
struct CoreKeyboardMapping {
    std::uint8_t firstKeycode { 8 };
    std::uint8_t keysymsPerKeycode { 0 };
    std::vector<std::uint32_t> keysyms;

    // Empty for a keycode outside the mapping.
    std::span<const std::uint32_t> keysymsOf(std::uint8_t keycode) const;
};

// The highest keycode of the mapping that has no keysym at all. Keys that
// hardware sends sit low in the range, so the top is the least likely to be
// pressed by anything but us.
std::optional<std::uint8_t> findSpareKeycode(const CoreKeyboardMapping& mapping);

// Whether `keycode` still holds `keysym` and nothing else, that is, still
// holds a binding of ours.
bool holdsOnly(const CoreKeyboardMapping& mapping, std::uint8_t keycode, std::uint32_t keysym);

} // namespace Platform
