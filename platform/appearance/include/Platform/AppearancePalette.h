#pragma once

#include <Platform/Appearance.h>

#include <QPalette>

namespace Platform {

// The palette widgets draw with in `appearance`: the application palette when
// its lightness agrees with the appearance, else our fixed light or dark
// palette. High-contrast appearances make text fully opaque black or white.
QPalette paletteFor(const Appearance& appearance);

// Placeholder text is read as any text is: in each colour group where it
// does not stand out 4.5 : 1 on the base colour (a desktop colour scheme may
// name none, and Qt's fallback is black, on a dark scheme too) it becomes
// the text colour at the least alpha from 0.5 that does.
void makePlaceholderTextLegible(QPalette& palette);

// True when the palette's window colour has a lightness below 0.5.
bool isDarkPalette(const QPalette& palette);

} // namespace Platform
