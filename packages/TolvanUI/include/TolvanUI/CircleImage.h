#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>

namespace TolvanUI {

// An image of `size` points holding an oval inset by half the line width,
// filled with `fill` and stroked with `stroke` `lineWidth` points wide, so the
// stroke stays inside the image. Drawn at `devicePixelRatio`. An empty or
// invalid size gives a null image. Any thread.
QImage circleImage(const QColor& fill, const QColor& stroke, const QSizeF& size, qreal lineWidth,
    qreal devicePixelRatio = 1.0);

} // namespace TolvanUI
