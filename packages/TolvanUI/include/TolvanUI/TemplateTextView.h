#pragma once

#include <TolvanUI/TextTemplate.h>

#include <Platform/Color.h>

#include <QTextDocument>
#include <QWidget>

namespace TolvanUI {

// Shows one text template: its plain runs as text and its icon tokens as
// inline symbols tinted in the text colour (other tokens show nothing). It
// follows the appearance and the font it draws in: symbols are redrawn at
// the font's size and in the text colour of the current appearance.
//
// Single line by default, at its natural width; multiline() makes it wrap
// within the width it is given and take the height its lines need.
//
// Main thread only; an ordinary child widget, owned by its parent.
class TemplateTextView final : public QWidget {
    Q_OBJECT
public:
    explicit TemplateTextView(QWidget* parent = nullptr);
    explicit TemplateTextView(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    const TextTemplate& textTemplate() const { return m_template; }

    // The label colour of the palette unless set.
    void setTextColor(const Platform::Color& color);
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return m_alignment; }

    // Wraps within the offered width, its height fixed to what its lines need
    // there, lines aligned by `alignment`.
    void multiline(Qt::Alignment alignment);
    bool isMultiline() const { return m_multiline; }

    // The text as drawn, for tests and accessibility: plain runs only.
    QString plainText() const;
    const QTextDocument& document() const { return m_document; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_multiline; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    QColor resolvedTextColor() const;

    TextTemplate m_template { QString() };
    Platform::Color m_textColor = Platform::Color::system(Platform::SystemColor::Label);
    Qt::Alignment m_alignment { Qt::AlignLeading };
    bool m_multiline { false };
    QTextDocument m_document;
};

} // namespace TolvanUI
