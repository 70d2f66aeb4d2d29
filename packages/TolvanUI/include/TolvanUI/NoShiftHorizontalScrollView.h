#pragma once

#include <QScrollArea>

namespace TolvanUI {

// A scroll area that an ordinary mouse wheel scrolls sideways, without the
// Shift key: each wheel event is handled with its x and y swapped, in both
// the angle and the pixel deltas, so a sideways movement (a tilted wheel, a
// touchpad) scrolls vertically.
//
// Main thread only; an ordinary child widget, owned by its parent.
class NoShiftHorizontalScrollView final : public QScrollArea {
    Q_OBJECT
public:
    explicit NoShiftHorizontalScrollView(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace TolvanUI
