#pragma once

#include <QString>

namespace Tolvan {

// The four sizes of the item list's cards, following the height the panel
// gives them; in this order, largest first.
enum class SizeClass { Large, Regular, Small, Compact };

// The class of a card height h in points: large from 280, regular from 240,
// small from 200, compact below.
SizeClass sizeClass(double height);

// "large", "regular", "small", "compact".
QString description(SizeClass sizeClass);

// A card that can show its layout part-way between two size classes.
class SizeClassTransitionable {
public:
    virtual ~SizeClassTransitionable() = default;

    // `progress` 0 shows `from`, 1 shows `to`.
    virtual void transition(SizeClass from, SizeClass to, double progress) = 0;
};

} // namespace Tolvan
