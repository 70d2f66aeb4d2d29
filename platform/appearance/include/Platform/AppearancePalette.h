#pragma once

#include <Platform/Appearance.h>

#include <QPalette>

namespace Platform {

// The palette widgets draw with in `appearance`: the application palette when
// its lightness agrees with the appearance, else our fixed light or dark
// palette. High-contrast appearances make text fully opaque black or white.
QPalette paletteFor(const Appearance& appearance);

// Placeholder and selected text are read as any text is. In each active and
// inactive colour group: placeholder text that does not stand out 4.5 : 1 on
// the base colour (a desktop colour scheme may name none, and Qt's fallback
// is black, on a dark scheme too) becomes the text colour at the least alpha
// from 0.5 that does; highlighted text that does not on the highlight (white
// on Breeze Dark's light blue) becomes black or white, whichever stands out
// more.
void makeTextRolesLegible(QPalette& palette);

// Makes the application palette's text roles legible as above, now and after
// every later change of the desktop's palette: menus, dialogs and list
// selections draw with it (Breeze Dark's menus otherwise show white on light
// blue). Call once the application exists; later calls change nothing more.
void keepApplicationPaletteLegible();

// True when the palette's window colour has a lightness below 0.5.
bool isDarkPalette(const QPalette& palette);

} // namespace Platform
