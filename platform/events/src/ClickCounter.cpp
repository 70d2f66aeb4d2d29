/*
 * Compares each press with the one just before it, which it then replaces as the reference. With
 * an interval of 400 ms, presses at 0, 300 and 600 on one spot count 1, 2 and 3.
 */
#include <Platform/ClickCounter.h>

#include <QGuiApplication>
#include <QLineF>
#include <QStyleHints>

namespace Platform {

int ClickCounter::registerPress(Qt::MouseButton button, QPointF globalPosition, std::uint64_t timestampMs, int intervalMs)
{
    if (intervalMs < 0)
        intervalMs = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const bool follows = m_count > 0 && button == m_button && timestampMs >= m_timestamp
        && timestampMs - m_timestamp <= static_cast<std::uint64_t>(intervalMs)
        && QLineF(globalPosition, m_position).length() <= kMaximumDistance;
    m_count = follows ? m_count + 1 : 1;
    m_button = button;
    m_position = globalPosition;
    m_timestamp = timestampMs;
    return m_count;
}

} // namespace Platform
