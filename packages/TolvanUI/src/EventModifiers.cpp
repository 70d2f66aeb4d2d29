/*
 * Translates a platform modifier mask into EventModifiers by walking a table of flag pairs. Bits
 * that the table does not list are dropped.
 */
#include <TolvanUI/EventModifiers.h>

#include <Platform/ModifierBits.h>

#include <array>
#include <utility>

namespace TolvanUI {

EventModifiers eventModifiers(std::uint64_t modifierFlags)
{
    static constexpr std::array<std::pair<std::uint64_t, EventModifier>, 5> kModifiersByFlag { {
        { Platform::ModifierBit::kCapsLock, EventModifier::CapsLock },
        { Platform::ModifierBit::kShift, EventModifier::Shift },
        { Platform::ModifierBit::kControl, EventModifier::Control },
        { Platform::ModifierBit::kOption, EventModifier::Option },
        { Platform::ModifierBit::kCommand, EventModifier::Command },
    } };
    EventModifiers modifiers;
    for (const auto& [flag, modifier] : kModifiersByFlag) {
        // Comparing with the flag itself, not with zero, makes a flag of several bits count only
        // when all of them are set.
        if ((modifierFlags & flag) == flag)
            modifiers |= modifier;
    }
    return modifiers;
}

} // namespace TolvanUI
