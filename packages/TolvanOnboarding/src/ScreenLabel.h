#pragma once

#include <Platform/Color.h>

#include <QEvent>
#include <QLabel>

#include <algorithm>

namespace TolvanOnboarding {

// A label of the onboarding screens: plain text in a kit colour (resolved
// again when the appearance changes) that wraps within `wrapWidth`. It takes
// the width its text needs, up to `wrapWidth`, and the height of its lines
// at that width, so a centred stack shows every line.
// Main thread only; a child widget.
class ScreenLabel final : public QLabel {
public:
    ScreenLabel(const QString& text, const QFont& font, Platform::Color colour, Qt::Alignment alignment, int wrapWidth,
        QWidget* parent = nullptr)
        : QLabel(parent)
        , m_colour(std::move(colour))
        , m_wrapWidth(wrapWidth)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setFont(font);
        setAlignment(alignment);
        applyColour();
        setShownText(text);
    }

    void setShownText(const QString& text)
    {
        setText(text);
        // One line's advance, plus a little for the rounding of glyph widths.
        const int natural = fontMetrics().horizontalAdvance(text) + 4;
        setFixedWidth(std::clamp(natural, 1, m_wrapWidth));
        // An empty label has no height for a width (-1): it takes none.
        setFixedHeight(std::max(0, heightForWidth(width())));
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange && !m_applying)
            applyColour();
    }

private:
    void applyColour()
    {
        m_applying = true;
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, m_colour.resolved(this));
        setPalette(palette);
        m_applying = false;
    }

    Platform::Color m_colour;
    int m_wrapWidth;
    bool m_applying { false };
};

} // namespace TolvanOnboarding
