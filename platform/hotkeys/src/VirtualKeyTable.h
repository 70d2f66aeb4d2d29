#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace Platform {

// Virtual key codes name keys by position, and so do XKB key names ("AC01"
// is the key left of "s" whatever it types), so one fixed table joins them;
// the keymap then gives the X keycode of a name.
struct VirtualKey {
    std::int64_t keyCode;
    std::string_view xkbName;
};

std::span<const VirtualKey> virtualKeyTable();

std::optional<std::string_view> xkbKeyName(std::int64_t keyCode);
std::optional<std::int64_t> virtualKeyCode(std::string_view xkbName);

} // namespace Platform
