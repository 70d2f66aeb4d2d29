#pragma once

namespace Platform {

// Makes sure the icon theme has somewhere to look. By the icon-theme rules
// every lookup ends in "hicolor", where programs install their own icons;
// Qt goes there only through a theme that exists. A desktop whose theme is
// not installed (a KDE session without Breeze names "breeze" as theme and as
// fallback) would otherwise find no icon at all, so when neither the theme
// nor its fallback is in any of the theme search paths, hicolor becomes the
// fallback. Call on the main thread before asking the theme.
void ensureIconThemeFallback();

} // namespace Platform
