#pragma once

namespace Platform {

// Constraint priorities are strict levels: any amount of violation at a lower
// level is preferred to the smallest violation at a higher one. Levels run
// from 1 to 1000; 1000 must hold.
using LayoutPriority = int;

inline constexpr LayoutPriority kLayoutPriorityRequired = 1000;
inline constexpr LayoutPriority kLayoutPriorityDefaultHigh = 750;
inline constexpr LayoutPriority kLayoutPriorityDefaultLow = 250;
// The pull towards the smallest size when a window's minimum size is
// measured: stronger than hugging, weaker than compression resistance.
inline constexpr LayoutPriority kLayoutPriorityWindowResizeDrag = 510;
// The pull towards the smallest size when a fitting size is measured.
inline constexpr LayoutPriority kLayoutPriorityFittingSizeCompression = 50;

inline constexpr LayoutPriority clampedLayoutPriority(LayoutPriority priority)
{
    return priority < 1 ? 1 : (priority > kLayoutPriorityRequired ? kLayoutPriorityRequired : priority);
}

} // namespace Platform
