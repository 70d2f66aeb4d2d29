#pragma once

#include <QtGlobal>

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
