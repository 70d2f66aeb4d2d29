#pragma once

#include <QColor>

#include <optional>

namespace TolvanUI {

// What a layer-backed view draws beneath and around its content: a fill, a
// border inside its bounds, and rounded corners that its children are
// clipped to. Colours here are resolved for one appearance; the view keeps
// the appearance-dependent ones and resolves them again when it changes.
// A plain value.
struct ViewLayer {
    std::optional<QColor> backgroundColor;
    std::optional<QColor> borderColor;
    double borderWidth { 0.0 };
    double cornerRadius { 0.0 };

    bool operator==(const ViewLayer&) const = default;
};

} // namespace TolvanUI
