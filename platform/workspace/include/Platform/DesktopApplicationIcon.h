#pragma once

#include <QImage>
#include <QString>

namespace Platform {

// The picture of an application whose desktop file names `iconValue` (an
// icon-theme name, or an absolute image path decoded within the images
// layer's limits), fitted to `side` pixels; the theme's generic program
// picture when that gives none, and a null image when neither exists. Main
// thread only: Qt's icon theme is not thread-safe.
QImage desktopApplicationIcon(const QString& iconValue, int side);

} // namespace Platform
