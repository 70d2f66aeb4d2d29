#pragma once

namespace TolvanUI {

// Insets by reading direction: leading and trailing swap sides right to left.
struct DirectionalEdgeInsets {
    double top { 0.0 };
    double leading { 0.0 };
    double bottom { 0.0 };
    double trailing { 0.0 };

    static DirectionalEdgeInsets zeroInsets()
    {
        static const DirectionalEdgeInsets zero {};
        return zero;
    }
    static DirectionalEdgeInsets all(double inset) { return { inset, inset, inset, inset }; }
    static DirectionalEdgeInsets symmetric(double horizontal, double vertical) { return { vertical, horizontal, vertical, horizontal }; }

    bool operator==(const DirectionalEdgeInsets&) const = default;
};

} // namespace TolvanUI
