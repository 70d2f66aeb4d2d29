#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// The kit's small geometry on Qt's types. Sums, differences, negation, the
// in-place forms, scaling and division of points and sizes are Qt's own
// operators; what Qt lacks is here.
namespace TolvanUI {

double distance(const QPointF& a, const QPointF& b);

// The rectangle moved by the point's x and y.
QRectF offsetRect(const QRectF& rect, const QPointF& offset);

// The rectangle, normalised, shrunk by dx on the left and right and dy at the
// top and bottom (negative amounts grow it); a null QRectF when that leaves
// a negative width or height.
QRectF insetRect(const QRectF& rect, double dx, double dy);

QSizeF squareSize(double side);
QPointF horizontalVector(double length);
QPointF verticalVector(double length);

double area(const QSizeF& size);

// Sizes ordered by area: sizes of equal area are neither smaller nor larger,
// and both "at most" and "at least" the other.
bool isSmaller(const QSizeF& a, const QSizeF& b);
bool isAtMost(const QSizeF& a, const QSizeF& b);
bool isLarger(const QSizeF& a, const QSizeF& b);
bool isAtLeast(const QSizeF& a, const QSizeF& b);

} // namespace TolvanUI

// The kit's shared spacings and corner radii, in points.
namespace TolvanUI::Geometry {

namespace Spacing {
inline constexpr qreal regular = 10;
inline constexpr qreal small = 6;
inline constexpr qreal medium = 14;
inline constexpr qreal large = 16;
} // namespace Spacing

namespace CornerRadius {
inline constexpr qreal small = 6;
inline constexpr qreal large = 20;
} // namespace CornerRadius

} // namespace TolvanUI::Geometry
