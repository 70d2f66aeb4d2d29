/*
 * Both directions walk one table, so a pair changed there changes both; Caps Lock stands outside
 * it and is read from the native state. Ctrl with Shift gives 0x100000 | 0x20000 = 0x120000.
 */
#include <Platform/ModifierBits.h>

namespace Platform {

namespace {

// X11's Lock modifier bit in a key event's native state.
constexpr std::uint32_t kX11LockMask = 0x2;

struct Pair {
    Qt::KeyboardModifier qt;
    std::uint64_t bit;
};

constexpr Pair kPairs[] {
    { Qt::ShiftModifier, ModifierBit::kShift },
    { Qt::MetaModifier, ModifierBit::kControl },
    { Qt::AltModifier, ModifierBit::kOption },
    { Qt::ControlModifier, ModifierBit::kCommand },
    { Qt::KeypadModifier, ModifierBit::kNumericPad },
};

} // namespace

std::uint64_t modifierBits(Qt::KeyboardModifiers modifiers, std::uint32_t nativeModifiers)
{
    std::uint64_t bits = 0;
    for (const auto& pair : kPairs) {
        if (modifiers & pair.qt)
            bits |= pair.bit;
    }
    if (nativeModifiers & kX11LockMask)
        bits |= ModifierBit::kCapsLock;
    return bits;
}

Qt::KeyboardModifiers qtModifiers(std::uint64_t bits)
{
    Qt::KeyboardModifiers modifiers;
    for (const auto& pair : kPairs) {
        // The keypad pair is in the table for modifierBits and has to be skipped here, so 0x320000
        // gives Ctrl and Shift alone.
        if (pair.bit != ModifierBit::kNumericPad && (bits & pair.bit) == pair.bit)
            modifiers |= pair.qt;
    }
    return modifiers;
}

} // namespace Platform
