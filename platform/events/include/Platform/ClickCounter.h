#pragma once

#include <QPointF>
#include <Qt>

#include <cstdint>

namespace Platform {

// Counts clicks the way screens expect: a press of the same button within the
// desktop's double-click interval and a few pixels of the last one adds one,
// so triple clicks exist (Qt stops at double). Any other press starts at 1.
// A plain object; each owner counts its own presses.
class ClickCounter {
public:
    // How far, in pixels, a following press may land from the first.
    static constexpr qreal kMaximumDistance = 4;

    // `timestampMs` is the event's timestamp; `intervalMs` the double-click
    // interval (the style hints' by default, read on every press).
    int registerPress(Qt::MouseButton button, QPointF globalPosition, std::uint64_t timestampMs, int intervalMs = -1);

    // The count of the last press, for its release.
    int lastCount() const { return m_count; }

private:
    Qt::MouseButton m_button { Qt::NoButton };
    QPointF m_position;
    std::uint64_t m_timestamp { 0 };
    int m_count { 0 };
};

} // namespace Platform
