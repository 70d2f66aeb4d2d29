#pragma once

#include <Platform/Appearance.h>

#include <QPalette>

namespace Platform {

// The palette widgets draw with in `appearance`: the application palette when
// its lightness agrees with the appearance, else our fixed light or dark
// palette. High-contrast appearances make text fully opaque black or white.
QPalette paletteFor(const Appearance& appearance);

// True when the palette's window colour has a lightness below 0.5.
bool isDarkPalette(const QPalette& palette);

} // namespace Platform
