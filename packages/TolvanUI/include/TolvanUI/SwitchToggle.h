#pragma once

#include <QAbstractButton>

namespace TolvanUI {

// The small on/off switch of the settings rows: a painted 26 × 15 track
// with a round knob, accent-filled while on. A click or Space toggles it;
// toggled(bool) reports the change. It has no text of its own: the row that
// holds it names it, and that name is its accessible name.
//
// Main thread only. A Qt child of its parent.
class SwitchToggle final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QSize kSize { 26, 15 };

    explicit SwitchToggle(QWidget* parent = nullptr);

    QSize sizeHint() const override { return kSize; }
    QSize minimumSizeHint() const override { return kSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
};

} // namespace TolvanUI
