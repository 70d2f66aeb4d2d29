#pragma once

#include <cstdint>
#include <optional>

namespace Platform {

// The virtual key code of the key at an X keycode of an evdev keyboard (what
// Qt's key events carry as their native scan code), from the fixed table of
// key positions. Needs no display: X servers on Linux number keys as evdev
// does, whatever the layout. Keys without a virtual key code give nullopt.
// Any thread.
std::optional<std::int64_t> virtualKeyCodeOfEvdevKey(std::uint32_t nativeKeyCode);

} // namespace Platform
