#pragma once

#include <QAbstractButton>

namespace TolvanUI {

enum class TolvanButtonStyle { Filled, Gray, Plain };
enum class TolvanButtonSize { Small, Medium, Large };
enum class ButtonWidth { Stretched, Inline };

// The look of one size: bold callout (small) or bold body text, padded on the
// leading and trailing sides, at least this tall, with this corner radius
// (at most half the height, so small and medium buttons have round ends).
struct TolvanButtonMetrics {
    qreal horizontalPadding;
    qreal minimumHeight;
    qreal cornerRadius;
};
TolvanButtonMetrics tolvanButtonMetrics(TolvanButtonSize size);

// The kit's push button. Filled: white text on the accent colour, with a
// faint darkening towards the bottom and an accent shadow. Gray: accent text
// on the window colour. Plain: accent text on nothing. While pressed the text
// drops to 0.9 (filled) or 0.5 opacity, the background darkens by 0.1 and the
// button shrinks to 99 % around its centre. Stretched buttons take the width
// they are offered; inline ones keep their label's width plus padding. A
// label taller than the minimum height makes the button taller.
//
// Colours follow the appearance and accent colour it draws in. There is no
// separate look for disabled, focused or hovered buttons.
//
// Main thread only; an ordinary child widget, owned by its parent.
class TolvanButton final : public QAbstractButton {
    Q_OBJECT
public:
    TolvanButton(const QString& text, TolvanButtonStyle style, TolvanButtonSize size, ButtonWidth width,
        QWidget* parent = nullptr);

    TolvanButtonStyle buttonStyle() const { return m_style; }
    TolvanButtonSize buttonSize() const { return m_size; }
    ButtonWidth buttonWidth() const { return m_width; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QFont labelFont() const;

    TolvanButtonStyle m_style;
    TolvanButtonSize m_size;
    ButtonWidth m_width;
};

} // namespace TolvanUI
