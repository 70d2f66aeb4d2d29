#pragma once

#include <Platform/Color.h>

// The kit's shared colours. Each is made on its first read and lives for the
// rest of the process; the dynamic ones pick their light value in light
// appearances and their dark value in dark ones, decided at every resolution,
// so a desktop that turns dark takes effect at the next paint.
//
// The first eleven are assignable (they return a reference to the shared
// value, and an assignment is seen by every later reader); nothing in Tolvan
// assigns them. The rest are constants. Read and assign on the main thread;
// the first read is safe from any thread.
namespace TolvanUI::Palette {

Platform::Color& paletteWhite();
Platform::Color& paletteBlack();
Platform::Color& neutralGray();
Platform::Color& secondaryContent();
Platform::Color& tertiaryContent();
Platform::Color& quaternaryContent();
Platform::Color& faintContent();
Platform::Color& paletteBlue();
Platform::Color& paletteGreen();
Platform::Color& primaryContent();
Platform::Color& cardBackground();

const Platform::Color& accent();
const Platform::Color& label();
const Platform::Color& separator();
const Platform::Color& primaryBackground();
const Platform::Color& groupedBackground();
const Platform::Color& raisedBackground();
const Platform::Color& controlFill();
const Platform::Color& baseGroupedBackground();
const Platform::Color& secondaryGroupedBackground();
const Platform::Color& raisedGroupedBackground();
const Platform::Color& secondaryLabel();
const Platform::Color& tertiaryLabel();

} // namespace TolvanUI::Palette
