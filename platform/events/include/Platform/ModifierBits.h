#pragma once

#include <Qt>

#include <cstdint>

namespace Platform {

// The stored modifier bits.
namespace ModifierBit {
inline constexpr std::uint64_t kCapsLock = 0x10000;
inline constexpr std::uint64_t kShift = 0x20000;
inline constexpr std::uint64_t kControl = 0x40000;
inline constexpr std::uint64_t kOption = 0x80000;
inline constexpr std::uint64_t kCommand = 0x100000;
inline constexpr std::uint64_t kNumericPad = 0x200000;
} // namespace ModifierBit

// The one translation of Qt's modifiers into the stored bits: Ctrl is
// Command, Alt is Option, Meta (Super) is Control, Shift is Shift, the keypad
// flag is numeric pad. Caps Lock comes from the X11 modifier state of a key
// event (its native modifiers), which Qt's modifiers leave out; pass 0 where
// there is none.
std::uint64_t modifierBits(Qt::KeyboardModifiers modifiers, std::uint32_t nativeModifiers = 0);

// The other way, for key sequences that show stored shortcuts: the keypad
// and Caps Lock bits have no Qt modifier and are dropped.
Qt::KeyboardModifiers qtModifiers(std::uint64_t bits);

} // namespace Platform
