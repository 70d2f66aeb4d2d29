#pragma once

#include <Platform/Interpolation.h>

#include <concepts>

namespace TolvanUI {

// The kit's interpolations (double, QPointF, QSizeF, QRectF and colours) are
// the platform's: component by component, to × p + (1 − p) × from, with p
// unclamped so that a progress outside 0…1 extrapolates.
using Platform::interpolated;

// What a value must offer to be animated: `interpolated(from, to, progress)`,
// found here or beside the value's own type.
template <class Value>
concept Interpolatable = std::copyable<Value> && requires(const Value& from, const Value& to, double progress) {
    { interpolated(from, to, progress) } -> std::convertible_to<Value>;
};

} // namespace TolvanUI
