#pragma once

#include <Platform/Color.h>

#include <QEvent>
#include <QLabel>

namespace TolvanOnboarding {

// A label of the onboarding screens: plain text that wraps within its
// maximum width, in a kit colour resolved again when the appearance changes.
// Main thread only; a child widget.
class ScreenLabel final : public QLabel {
public:
    ScreenLabel(const QString& text, const QFont& font, Platform::Color colour, Qt::Alignment alignment,
        int maximumWidth = QWIDGETSIZE_MAX, QWidget* parent = nullptr)
        : QLabel(text, parent)
        , m_colour(std::move(colour))
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setFont(font);
        setAlignment(alignment);
        setMaximumWidth(maximumWidth);
        applyColour();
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
    bool m_applying { false };
};

} // namespace TolvanOnboarding
