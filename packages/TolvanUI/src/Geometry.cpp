/*
 * Small helpers for points, rectangles and sizes. Sizes are ordered by area alone, and the four
 * comparisons all rest on isSmaller.
 */
#include <TolvanUI/Geometry.h>

#include <cmath>

namespace TolvanUI {

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

QRectF offsetRect(const QRectF& rect, const QPointF& offset)
{
    return rect.translated(offset);
}

QRectF insetRect(const QRectF& rect, double dx, double dy)
{
    // Normalizing first lets a rectangle with negative sides shrink inwards too. Insetting 10 x 10
    // by 6 would leave -2 x -2, so it returns an empty rectangle; negative insets enlarge.
    const QRectF inset = rect.normalized().adjusted(dx, dy, -dx, -dy);
    if (inset.width() < 0 || inset.height() < 0)
        return {};
    return inset;
}

QSizeF squareSize(double side)
{
    return { side, side };
}

QPointF horizontalVector(double length)
{
    return { length, 0 };
}

QPointF verticalVector(double length)
{
    return { 0, length };
}

double area(const QSizeF& size)
{
    return size.width() * size.height();
}

bool isSmaller(const QSizeF& a, const QSizeF& b)
{
    return area(a) < area(b);
}

// Sizes of equal area, such as 2 x 6 and 3 x 4, are both at most and at least each other.
bool isAtMost(const QSizeF& a, const QSizeF& b)
{
    return !isSmaller(b, a);
}

bool isLarger(const QSizeF& a, const QSizeF& b)
{
    return isSmaller(b, a);
}

bool isAtLeast(const QSizeF& a, const QSizeF& b)
{
    return !isSmaller(a, b);
}

} // namespace TolvanUI
