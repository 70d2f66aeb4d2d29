#pragma once

#include <QAbstractButton>

namespace TolvanUI {

// The small on/off switch of the settings rows: a painted 26 × 15 track
// with a round knob, accent-filled while on. A click or Space toggles it;
// toggled(bool) reports the change. It has no text of its own: the row that
// holds it names it, and that name is its accessible name. With the
// keyboard focus, a ring follows the track's round ends; the widget keeps a
// margin around the track for it, since a widget cannot draw outside
// itself.
//
// Main thread only. A Qt child of its parent.
class SwitchToggle final : public QAbstractButton {
    Q_OBJECT
public:
    // The track.
    static constexpr QSize kSize { 26, 15 };
    // The focus ring's width, and the margin it takes around the track.
    static constexpr int kFocusRingWidth = 2;

    explicit SwitchToggle(QWidget* parent = nullptr);

    QSize sizeHint() const override { return kSize + QSize(2 * kFocusRingWidth, 2 * kFocusRingWidth); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
};

} // namespace TolvanUI
