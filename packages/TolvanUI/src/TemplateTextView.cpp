/*
 * Shows template text with inline symbols through a QTextDocument. Setters and change events lead
 * to rebuild(), which fills the document again from the template, font, colour and alignment. Size
 * queries measure clones, so asking for a size leaves the painted document alone. Horizontal
 * alignment is left to the document, vertical alignment to paintEvent().
 */
#include <TolvanUI/TemplateTextView.h>

#include <TolvanUI/TemplateRendering.h>

#include <Platform/AppearanceOverride.h>
#include <Platform/MainThreadCheck.h>

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>

#include <cmath>
#include <memory>

namespace TolvanUI {

TemplateTextView::TemplateTextView(QWidget* parent)
    : QWidget(parent)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Without the default margin, the measured size is that of the text itself.
    m_document.setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    rebuild();
}

TemplateTextView::TemplateTextView(const QString& text, QWidget* parent)
    : TemplateTextView(parent)
{
    setText(text);
}

void TemplateTextView::setText(const QString& text)
{
    m_template = TextTemplate(text);
    rebuild();
}

void TemplateTextView::setTextColor(const Platform::Color& color)
{
    m_textColor = color;
    rebuild();
}

void TemplateTextView::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    rebuild();
}

void TemplateTextView::multiline(Qt::Alignment alignment)
{
    m_multiline = true;
    m_alignment = alignment;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Layouts ask for heightForWidth() only when the policy says so.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    rebuild();
}

QString TemplateTextView::plainText() const
{
    // Inline images are object characters in the document's text.
    QString text = m_document.toPlainText();
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}

QColor TemplateTextView::resolvedTextColor() const
{
    return m_textColor.resolved(this);
}

// The order matters: clear() also drops added resources, so symbols are registered after it, and
// before setHtml() so that the images can be found when the text is laid out.
void TemplateTextView::rebuild()
{
    m_document.clear();
    m_document.setDefaultFont(font());
    QTextOption option;
    option.setAlignment(m_alignment & Qt::AlignHorizontal_Mask);
    option.setTextDirection(layoutDirection());
    option.setWrapMode(m_multiline ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    m_document.setDefaultTextOption(option);
    registerTemplateSymbols(m_document, m_template, font(), resolvedTextColor(), devicePixelRatioF());
    m_document.setHtml(templateHtml(m_template));
    // Needed without wrapping too, since centred or right-aligned lines are placed within this
    // width.
    m_document.setTextWidth(width());
    updateGeometry();
    update();
}

QSize TemplateTextView::sizeHint() const
{
    // The natural single-line size; a multiline view's height then follows
    // the width it is given, through heightForWidth.
    std::unique_ptr<QTextDocument> measure(m_document.clone());
    // A negative width means no limit, so idealWidth() is that of the longest line.
    measure->setTextWidth(-1);
    const int width = static_cast<int>(std::ceil(measure->idealWidth()));
    return QSize(width, m_multiline ? heightForWidth(width) : static_cast<int>(std::ceil(measure->size().height())));
}

QSize TemplateTextView::minimumSizeHint() const
{
    if (!m_multiline)
        return sizeHint();
    return QSize(0, heightForWidth(0));
}

int TemplateTextView::heightForWidth(int width) const
{
    std::unique_ptr<QTextDocument> measure(m_document.clone());
    // Kept at 1 or more, since a negative width would measure unwrapped text.
    measure->setTextWidth(std::max(width, 1));
    return static_cast<int>(std::ceil(measure->size().height()));
}

bool TemplateTextView::event(QEvent* event)
{
    // Symbol images hold a fixed tint, size and pixel ratio, so a repaint alone would show stale
    // ones after these changes.
    if (Platform::isAppearanceChange(*event) || event->type() == QEvent::FontChange
        || event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::ScreenChangeInternal)
        rebuild();
    return QWidget::event(event);
}

void TemplateTextView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_document.setTextWidth(width());
}

void TemplateTextView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The HTML sets no colour, so text takes this one at paint time.
    context.palette.setColor(QPalette::Text, resolvedTextColor());
    const qreal height = m_document.size().height();
    qreal top = 0;
    if (m_alignment & Qt::AlignVCenter)
        top = (this->height() - height) / 2;
    else if (m_alignment & Qt::AlignBottom)
        top = this->height() - height;
    // Rounded to a whole unit: text 17 high in a view 40 high starts at 12, not 11.5.
    painter.translate(0, std::round(top));
    m_document.documentLayout()->draw(&painter, context);
}

} // namespace TolvanUI
