#pragma once

namespace TolvanUI {

// When the strip draws its cells dimmed.
enum class CollectionViewDimmingMode {
    automatic, // exactly while the strip does not have the keyboard focus
    normal, // never
    dimmed, // always
};

} // namespace TolvanUI
