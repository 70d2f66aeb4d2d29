/*
 * Builds, edits and sums edge insets as immutable-style values: the factories fill the four
 * fields, the replacing methods return altered copies, and the result goes to Qt through
 * `toMargins`.
 */
#pragma once

#include <QMarginsF>
#include <QtGlobal>

namespace TolvanUI {

// Insets from the four edges of a rectangle, in points, in the order top,
// left, bottom, right. A plain value type.
struct EdgeInsets {
    // The factories and replacing methods fill these fields by position, so reordering them would
    // silently swap edges without a compile error.
    qreal top { 0 };
    qreal left { 0 };
    qreal bottom { 0 };
    qreal right { 0 };

    static constexpr EdgeInsets zero() { return {}; }
    static constexpr EdgeInsets uniform(qreal v) { return { v, v, v, v }; }
    static constexpr EdgeInsets onlyTop(qreal v) { return { v, 0, 0, 0 }; }
    static constexpr EdgeInsets onlyLeft(qreal v) { return { 0, v, 0, 0 }; }
    static constexpr EdgeInsets onlyBottom(qreal v) { return { 0, 0, v, 0 }; }
    static constexpr EdgeInsets onlyRight(qreal v) { return { 0, 0, 0, v }; }
    // `v` goes to each side, not split between them: horizontal(8) gives { 0, 8, 0, 8 }, whose
    // horizontalSum is 16.
    static constexpr EdgeInsets horizontal(qreal v) { return { 0, v, 0, v }; }
    static constexpr EdgeInsets vertical(qreal v) { return { v, 0, v, 0 }; }

    // The receiver stays unchanged, so a discarded result has no effect.
    constexpr EdgeInsets replacingTop(qreal v) const { return { v, left, bottom, right }; }
    constexpr EdgeInsets replacingLeft(qreal v) const { return { top, v, bottom, right }; }
    constexpr EdgeInsets replacingBottom(qreal v) const { return { top, left, v, right }; }
    constexpr EdgeInsets replacingRight(qreal v) const { return { top, left, bottom, v }; }
    constexpr EdgeInsets replacingHorizontal(qreal v) const { return { top, v, bottom, v }; }
    constexpr EdgeInsets replacingVertical(qreal v) const { return { v, left, v, right }; }

    constexpr qreal verticalSum() const { return top + bottom; }
    constexpr qreal horizontalSum() const { return left + right; }

    // Qt's margins run left, top, right, bottom.
    QMarginsF toMargins() const { return QMarginsF(left, top, right, bottom); }

    // Compares the fields exactly, with no tolerance: insets differing by a rounding error are
    // unequal.
    constexpr bool operator==(const EdgeInsets&) const = default;
};

} // namespace TolvanUI
