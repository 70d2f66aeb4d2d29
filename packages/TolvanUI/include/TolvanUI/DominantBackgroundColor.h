#pragma once

#include <Platform/AttributedString.h>

#include <QColor>

namespace TolvanUI {

// The background a rich-text card takes from its text: the background colour
// most characters carry, where characters without one count for a default —
// white, or a dark grey (30, 30, 30) when the text's dominant foreground
// colour is light. Characters without a foreground colour count as the
// palette's primary content colour, resolved in the current drawing
// appearance. Ties go to the colour set explicitly, and between explicit
// colours to the one met first. An empty text gives the default.
//
// Main thread (it reads the current drawing appearance). Counts once per
// UTF-16 unit, so the cost follows the text's length.
QColor dominantBackgroundColor(const Platform::AttributedString& text);

} // namespace TolvanUI
