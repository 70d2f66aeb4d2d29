#include <TolvanApp/ItemList/ItemListPlaceholderView.h>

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
    QPalette colours = m_label->palette();
    colours.setColor(QPalette::WindowText, TolvanUI::Palette::tertiaryContent().resolved());
    m_label->setPalette(colours);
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
