#pragma once

#include <QSlider>

#include <functional>

namespace TolvanCore {

// The slider under the history-capacity control: positions 1 to 5 with a
// tick at each whole number, moved continuously and snapped by its owner.
// It tells its owner of every value change and of the end of each gesture:
// the release of the mouse button, or at once for a change made without the
// mouse (keyboard, wheel), which has no release to wait for.
//
// Thread: the main thread. Owned by its parent widget.
class HistoryCapacityTrackingSlider final : public QSlider {
public:
    // Slider units per position, so the knob moves smoothly between stops.
    static constexpr int kUnitsPerPosition = 1000;

    explicit HistoryCapacityTrackingSlider(QWidget* parent = nullptr);

    double position() const;
    // Moves the knob without reporting a change.
    void setPosition(double position);

    // Called on every value change the user makes.
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }
    // Called with true on every value change the user makes, and with false
    // when the gesture ends.
    void setOnTracking(std::function<void(bool)> onTracking) { m_onTracking = std::move(onTracking); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void valueChangedByUser();
    void track(bool isTracking);

    std::function<void()> m_onChanged;
    std::function<void(bool)> m_onTracking;
    bool m_isMouseGesture { false };
};

} // namespace TolvanCore
