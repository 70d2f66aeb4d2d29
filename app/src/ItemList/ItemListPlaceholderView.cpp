#include <TolvanApp/ItemList/ItemListPlaceholderView.h>

#include <TolvanUI/LabelTextColor.h>
#include <TolvanUI/Palette.h>

#include <QLabel>

namespace Tolvan {

ItemListPlaceholderView::ItemListPlaceholderView(const QString& text, QWidget* parent)
    : LayerBackedView(parent)
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("itemListPlaceholder"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(text);
    QFont font = m_label->font();
    font.setPointSizeF(kFontSize);
    m_label->setFont(font);
    // A text to read, not a decoration: the secondary colour, legible on
    // the list in light and dark, and following the desktop turning dark.
    TolvanUI::setLabelTextColor(*m_label, TolvanUI::Palette::secondaryContent());
    m_label->adjustSize();
}

QString ItemListPlaceholderView::text() const { return m_label->text(); }

void ItemListPlaceholderView::resizeEvent(QResizeEvent* event)
{
    LayerBackedView::resizeEvent(event);
    const QSize label = m_label->sizeHint();
    m_label->setGeometry((width() - label.width()) / 2, (height() - label.height()) / 2 - kRaise, label.width(),
        label.height());
}

} // namespace Tolvan
