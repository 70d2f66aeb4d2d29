#include "FallbackItemCell.h"

#include <TolvanCore/Snippet.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace Tolvan {

FallbackItemCell::FallbackItemCell(QWidget* parent)
    : CollectionViewCell(parent)
    , m_title(new QLineEdit(this))
{
    m_title->setFrame(false);
    m_title->setReadOnly(true);
    m_title->setFocusPolicy(Qt::NoFocus);
    QObject::connect(m_title, &QLineEdit::returnPressed, m_title, [this] { finishEditing(true); });
    QObject::connect(m_title, &QLineEdit::editingFinished, m_title, [this] {
        if (isEditing())
            finishEditing(true);
    });
}

void FallbackItemCell::configure(const TolvanCore::Snippet& item, SizeClass, std::optional<int> quickZorirIndex)
{
    m_committedTitle = item.displayTitle();
    m_title->setText(m_committedTitle);
    m_title->setReadOnly(true);
    m_body = item.pasteboardItems().empty() ? QString() : item.pasteboardItems().front().string().value_or(QString());
    m_quickZorirIndex = quickZorirIndex;
    update();
}

void FallbackItemCell::beginEditing()
{
    m_title->setReadOnly(false);
    m_title->setFocusPolicy(Qt::StrongFocus);
    m_title->setFocus();
    m_title->selectAll();
}

bool FallbackItemCell::isEditing() const { return !m_title->isReadOnly(); }

void FallbackItemCell::finishEditing(bool commit)
{
    m_title->setReadOnly(true);
    m_title->setFocusPolicy(Qt::NoFocus);
    const QString text = m_title->text();
    if (commit && onCommitEditing)
        onCommitEditing(text);
}

void FallbackItemCell::setSelected(bool selected, TolvanUI::Animated)
{
    m_isSelected = selected;
    update();
}

void FallbackItemCell::updateDimming(bool dimmed, TolvanUI::Animated)
{
    m_isDimmed = dimmed;
    update();
}

void FallbackItemCell::resizeEvent(QResizeEvent*) { m_title->setGeometry(12, 8, width() - 24, 24); }

void FallbackItemCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 10, 10);
    if (m_isSelected) {
        painter.setPen(QPen(m_isDimmed ? QColor(Qt::gray) : palette().color(QPalette::Highlight), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 12, 12);
    }
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRectF(rect()).adjusted(14, 40, -14, -14), Qt::TextWordWrap, m_body.left(500));
}

} // namespace Tolvan
