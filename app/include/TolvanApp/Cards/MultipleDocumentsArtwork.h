#pragma once

#include <QImage>

namespace Tolvan {

// The picture of a file item that holds several files (or none): three
// sheets of paper fanned out, the front one with a folded corner and lines of
// text. Our own artwork, drawn in neutral greys that read on light and dark
// cards alike, on a transparent ground.
//
// `pointSide` is the side of the square in points, drawn at
// `devicePixelRatio` pixels per point; a side that is not a positive number,
// or a picture over 4096 pixels wide, gives a null image. Drawn once per side and ratio, then shared. Main thread
// only.
QImage multipleDocumentsImage(qreal pointSide, qreal devicePixelRatio = 1.0);

} // namespace Tolvan
