#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

namespace Tolvan::CardIcons {

// The bundled "icon.unknown-app" artwork, shown for items without a source
// application or whose application has no icon of its own. Loaded once; a
// null image only if the bundle is missing.
const QImage& unknownAppIcon();

// `icon` drawn into a square of `side` points at `devicePixelRatio`, never
// larger than its own pixels: an icon whose visible part fits the square (a
// small window icon in the middle of its own) is drawn at its own size, a
// larger one is made smaller to fit the square whole. Made
// once per key (the application), size and ratio and kept in a cache shared
// by every card, bounded in bytes. `iconKey` must change when the icon
// does. A null icon gives a null pixmap. Main thread only.
QPixmap scaledIcon(const QString& iconKey, const QImage& icon, double side, qreal devicePixelRatio);

// How often scaledIcon had to scale, for tests of the cache.
int scaleCount();

} // namespace Tolvan::CardIcons
