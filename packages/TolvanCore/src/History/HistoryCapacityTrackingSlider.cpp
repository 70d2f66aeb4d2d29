/*
 * Implements a slider that reports the user's changes but not those made through setPosition(). A
 * value change reports tracking, then the change itself; the end of tracking follows at once, or
 * on release during a left-button gesture.
 */
#include "HistoryCapacityTrackingSlider.h"

#include <QMouseEvent>
#include <QSignalBlocker>

#include <cmath>

namespace TolvanCore {

namespace {

constexpr int kStops = 5;

} // namespace

HistoryCapacityTrackingSlider::HistoryCapacityTrackingSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    // Starts at 1000, not 0, so positions run from 1.0 to 5.0.
    setRange(kUnitsPerPosition, kStops * kUnitsPerPosition);
    setTickInterval(kUnitsPerPosition);
    setTickPosition(QSlider::TicksBelow);
    // Arrow keys, page keys and clicks on the groove go one stop at a time.
    setSingleStep(kUnitsPerPosition);
    setPageStep(kUnitsPerPosition);
    setTracking(true);
    connect(this, &QSlider::valueChanged, this, [this] { valueChangedByUser(); });
}

double HistoryCapacityTrackingSlider::position() const { return static_cast<double>(value()) / kUnitsPerPosition; }

void HistoryCapacityTrackingSlider::setPosition(double position)
{
    // The owner calls this from inside its change callback to snap the knob; without the block
    // that would report another change.
    const QSignalBlocker blocker(this);
    setValue(static_cast<int>(std::lround(position * kUnitsPerPosition)));
}

void HistoryCapacityTrackingSlider::mousePressEvent(QMouseEvent* event)
{
    // Set before the base handler, which may already change the value and must find the gesture
    // begun.
    m_isMouseGesture = event->button() == Qt::LeftButton;
    QSlider::mousePressEvent(event);
}

void HistoryCapacityTrackingSlider::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    if (!m_isMouseGesture || event->button() != Qt::LeftButton)
        return;
    m_isMouseGesture = false;
    track(false);
}

void HistoryCapacityTrackingSlider::valueChangedByUser()
{
    track(true);
    if (m_onChanged)
        m_onChanged();
    // Keys and the wheel have no release: their change is the whole gesture.
    if (!m_isMouseGesture)
        track(false);
}

void HistoryCapacityTrackingSlider::track(bool isTracking)
{
    if (m_onTracking)
        m_onTracking(isTracking);
}

} // namespace TolvanCore
