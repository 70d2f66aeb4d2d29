#pragma once

#include <compare>
#include <cstdint>

namespace Platform {

// A system-wide hot key in the units our stored shortcuts keep: a virtual key
// code, which names a key by its position on the keyboard (0 is the key left
// of "s", 9 the key right of "c" on a US keyboard), and modifier flags with
// Shift 0x20000, Control 0x40000, Option 0x80000 and Command 0x100000. On X11
// they stand for Shift, Super, Alt and Ctrl.
struct HotKey {
    static constexpr std::uint64_t kShift = 0x20000;
    static constexpr std::uint64_t kControl = 0x40000;
    static constexpr std::uint64_t kOption = 0x80000;
    static constexpr std::uint64_t kCommand = 0x100000;
    static constexpr std::uint64_t kIdentityMask = kShift | kControl | kOption | kCommand;

    std::int64_t keyCode { 0 };
    std::uint64_t modifierFlags { 0 };

    // Hot keys of one identity are one registration: lock keys, device bits
    // and every other flag take no part.
    constexpr HotKey identity() const { return { keyCode, modifierFlags & kIdentityMask }; }

    auto operator<=>(const HotKey&) const = default;
};

} // namespace Platform
