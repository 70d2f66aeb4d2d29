#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

namespace TolvanUI {

// Standard widths and margins of a screen's parts.
enum class ContentType {
    // At most 430 wide, centred, 24 at each side.
    Main,
    // At most 380 wide, centred, 24 at each side.
    Button,
    // As Button, and 16 more below.
    BottomButton,
};

// Wraps `content` in a container that gives it the type's maximum width
// (set on the content) and margins. Narrower content keeps its own width and
// is centred; content that grows fills up to the maximum. The container owns
// the content. Main thread only.
QWidget* withContentType(QWidget* content, ContentType type);

// A line across the width it is given, `height` points tall, in the
// separator colour of the palette in force (its text colour at one tenth).
class Separator final : public QWidget {
    Q_OBJECT
public:
    explicit Separator(int height, QWidget* parent = nullptr);

    QSize sizeHint() const override { return { 0, m_height }; }
    QColor color() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_height;
};

// A round close button: a cross in a 30-point circle, the cross in the
// secondary label colour and in the tertiary one while held. Escape presses
// it in its window as a click does. Colours follow the palette (dark when
// the window colour's lightness is below one half).
class RoundedCloseButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kDiameter = 30;

    explicit RoundedCloseButton(std::function<void()> action, QWidget* parent = nullptr);

    QSize sizeHint() const override { return { kDiameter, kDiameter }; }
    QColor fillColor() const;
    QColor crossColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
};

} // namespace TolvanUI
