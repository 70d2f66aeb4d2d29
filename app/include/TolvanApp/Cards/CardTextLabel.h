#pragma once

#include <Platform/Color.h>

#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

namespace Tolvan {

// A static label of plain text as the cards draw it: at most a given number
// of lines, wrapped by words or by characters, and cut with an ellipsis at the
// end of its last visible line (tail) or at the start of the text (head: the
// end of a long path stays visible). Its colour is kept as a Platform::Color
// and resolved at every paint in the appearance the label draws in.
//
// Takes part in anchor layouts through its size hint (one line: the whole
// text's width) and its height for a width (the lines it shows there).
//
// Main thread only; an ordinary child widget.
class CardTextLabel : public QWidget {
    Q_OBJECT
public:
    enum class Wrapping { None, Words, Characters };
    enum class Truncation { Tail, Head };

    explicit CardTextLabel(QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    const Platform::Color& textColor() const { return m_textColor; }
    void setTextColor(const Platform::Color& color);
    void setLabelFont(const QFont& font);
    // Natural (leading) or centred.
    void setCentered(bool centered);
    void setWrapping(Wrapping wrapping);
    void setTruncation(Truncation truncation);
    // 0: no limit.
    int maximumLines() const { return m_maximumLines; }
    void setMaximumLines(int lines);

    // The lines drawn at the label's width, ellipses included.
    QStringList visibleLines() const;
    // Whether the drawn lines leave some of the text out.
    bool isTruncated() const;
    // What the whole text needs: one line of its natural width when it does
    // not wrap, else the label's width by the height of every wrapped line.
    QSize fittingSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    // After every change of what the label shows (text, font, lines).
    virtual void contentDidChange() { }
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Lines {
        QStringList lines;
        bool truncated { false };
    };
    // The whole text wrapped at `width` with no line limit.
    QStringList wrapped(const QString& text, int width) const;
    Lines layOut(int width) const;
    void textDidChange();

    QString m_text;
    Platform::Color m_textColor;
    QFont m_font;
    bool m_centered { false };
    Wrapping m_wrapping { Wrapping::None };
    Truncation m_truncation { Truncation::Tail };
    int m_maximumLines { 1 };
    mutable std::optional<std::pair<int, Lines>> m_cache;
    // The size hint depends on the text and its settings only, not on the
    // width; the layout engine asks for it at every solve.
    mutable std::optional<QSize> m_sizeHint;
};

} // namespace Tolvan
