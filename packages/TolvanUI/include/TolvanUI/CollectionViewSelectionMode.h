#pragma once

#include <cstdint>

namespace TolvanUI {

// Which rule a click or a key applies to the strip's selection.
enum class CollectionViewSelectionMode {
    single, // the index alone becomes the selection
    toggle, // the index is added to or taken out of the selection
    range, // the selection is extended from the anchor to the index
};

// The mode an event's stored modifier bits ask for: Shift (0x20000) extends a
// range, else Command (0x100000) toggles, else the click selects one cell.
// Every other bit is ignored.
constexpr CollectionViewSelectionMode selectionModeForModifierFlags(std::uint64_t modifierFlags)
{
    constexpr std::uint64_t kShift = 0x20000;
    constexpr std::uint64_t kCommand = 0x100000;
    if (modifierFlags & kShift)
        return CollectionViewSelectionMode::range;
    if (modifierFlags & kCommand)
        return CollectionViewSelectionMode::toggle;
    return CollectionViewSelectionMode::single;
}

} // namespace TolvanUI
