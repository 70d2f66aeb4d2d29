#pragma once

#include <Platform/Event.h>

#include <optional>

namespace TolvanUI {

// Where a key moves the strip's selection.
enum class CollectionViewNavigationKey { next, previous, first, last };

// The move a key-down asks for, tested in this order: Control-F or the right
// arrow (next), Control-B or the left arrow (previous), Control-E or
// Command-down (last), Control-A or Command-up (first). Control is the
// stored Control bit (Super on Linux keyboards) and Command is Ctrl. `qtKey`
// is the event's Qt key, which names the arrows.
std::optional<CollectionViewNavigationKey> navigationKey(const Platform::Event& event, int qtKey);

} // namespace TolvanUI
