/*
 * Shows one row of the stack: an icon, up to two lines of text and a delete button that appears
 * under the pointer. stackRowContent turns a snippet into an icon name and a text, stackRowIcon
 * paints that name, and configure puts both into the labels. The cell does not remove anything
 * itself: it emits deleteRequested and leaves the rest to its owner.
 */
#include <TolvanApp/Shell/TolvanStackSnippetCell.h>

#include <TolvanCore/ColorSnippet.h>
#include <TolvanCore/FileSnippet.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanApp/Shell/ShellText.h>

#include <QEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace Tolvan {

namespace {

const QString kUnknown = QStringLiteral("Unknown");

} // namespace

// The first type that matches decides. A colour shares the text icon, and a snippet of no listed
// type gets the unknown icon and "Unknown".
StackRowContent stackRowContent(const TolvanCore::Snippet& item)
{
    if (const auto* text = dynamic_cast<const TolvanCore::TextSnippet*>(&item)) {
        const auto preview = text->preview();
        return { QStringLiteral("icon.text"), preview ? preview->string() : QString() };
    }
    if (const auto* color = dynamic_cast<const TolvanCore::ColorSnippet*>(&item))
        return { QStringLiteral("icon.text"), color->hexString() };
    // A link without a URL gives an empty text, as an empty QUrl prints as nothing.
    if (const auto* link = dynamic_cast<const TolvanCore::LinkSnippet*>(&item))
        return { QStringLiteral("icon.link"), link->url().value_or(QUrl()).toString(QUrl::FullyEncoded) };
    if (const auto* file = dynamic_cast<const TolvanCore::FileSnippet*>(&item)) {
        // Several files show their common title; otherwise the last part of the path is shown, so
        // /home/a/notes.txt reads notes.txt.
        if (file->numberOfFiles() >= 2)
            return { QStringLiteral("icon.file"), file->displayTitle() };
        const auto path = file->path();
        return { QStringLiteral("icon.file"), path ? QFileInfo(*path).fileName() : kUnknown };
    }
    return { QStringLiteral("icon.unknown"), kUnknown };
}

QPixmap stackRowIcon(const QString& name, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shapes are laid out on a grid of 16 units: at size 32 a unit is 2 pixels and the pen 2.8
    // pixels wide.
    const qreal unit = size / 16.0;
    QPen pen(QColor(0x6e, 0x6e, 0x73), 1.4 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (name == QLatin1String("icon.text")) {
        for (int line = 0; line < 4; ++line) {
            // The lines lie at 3.5, 6.5, 9.5 and 12.5 units; the last one stops short, like the
            // end of a paragraph.
            const qreal y = (3.5 + line * 3.0) * unit;
            painter.drawLine(QPointF(2.5 * unit, y), QPointF((line == 3 ? 9.5 : 13.5) * unit, y));
        }
    } else if (name == QLatin1String("icon.link")) {
        // The two links span 1.5 to 8.5 and 7.5 to 14.5 units, so they overlap by one unit in the
        // middle.
        painter.drawRoundedRect(QRectF(1.5 * unit, 5.5 * unit, 7 * unit, 5 * unit), 2.5 * unit, 2.5 * unit);
        painter.drawRoundedRect(QRectF(7.5 * unit, 5.5 * unit, 7 * unit, 5 * unit), 2.5 * unit, 2.5 * unit);
    } else if (name == QLatin1String("icon.file")) {
        QPainterPath page;
        page.moveTo(3.5 * unit, 1.5 * unit);
        page.lineTo(9.5 * unit, 1.5 * unit);
        page.lineTo(12.5 * unit, 4.5 * unit);
        page.lineTo(12.5 * unit, 14.5 * unit);
        page.lineTo(3.5 * unit, 14.5 * unit);
        page.closeSubpath();
        painter.drawPath(page);
        // These two strokes draw the fold at the cut corner of the page.
        painter.drawLine(QPointF(9.5 * unit, 1.5 * unit), QPointF(9.5 * unit, 4.5 * unit));
        painter.drawLine(QPointF(9.5 * unit, 4.5 * unit), QPointF(12.5 * unit, 4.5 * unit));
    } else {
        painter.drawEllipse(QRectF(1.5 * unit, 1.5 * unit, 13 * unit, 13 * unit));
        QFont font = painter.font();
        font.setPixelSize(int(10 * unit));
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("?"));
    }
    return pixmap;
}

TolvanStackSnippetCell::TolvanStackSnippetCell(QWidget* parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_text(new QLabel(this))
    , m_deleteButton(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 6, 6);
    layout->setSpacing(8);
    m_icon->setFixedSize(16, 16);
    m_text->setWordWrap(true);
    // Copied markup is shown as it was typed and not rendered.
    m_text->setTextFormat(Qt::PlainText);
    // A press on the text or the icon goes to the widget beneath, so that the row can be dragged
    // by them.
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_deleteButton->setText(QStringLiteral("✕"));
    m_deleteButton->setToolTip(shellText("general.action.delete", "Delete"));
    m_deleteButton->setAutoRaise(true);
    m_deleteButton->setFocusPolicy(Qt::NoFocus);
    m_deleteButton->setVisible(false);
    connect(m_deleteButton, &QToolButton::clicked, this, &TolvanStackSnippetCell::deleteRequested);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_deleteButton, 0, Qt::AlignVCenter);
}

void TolvanStackSnippetCell::configure(const TolvanCore::Snippet& item)
{
    m_content = stackRowContent(item);
    m_icon->setPixmap(stackRowIcon(m_content.iconName, 16 * int(devicePixelRatioF())));
    // Two lines at most: the text is cut after the second line break and
    // elided by width.
    QString shown = m_content.text;
    const QStringList lines = shown.split(u'\n');
    // "a\nb\nc" is shown as "a\nb…".
    if (lines.size() > 2)
        shown = lines.mid(0, 2).join(u'\n') + QStringLiteral("…");
    m_text->setText(shown);
    // Word wrap can still make more than two lines out of a long one, so the height is capped as
    // well: a line spacing of 17 gives 36 pixels.
    m_text->setMaximumHeight(m_text->fontMetrics().lineSpacing() * 2 + 2);
}

void TolvanStackSnippetCell::enterEvent(QEnterEvent* event)
{
    m_deleteButton->setVisible(true);
    QWidget::enterEvent(event);
}

void TolvanStackSnippetCell::leaveEvent(QEvent* event)
{
    m_deleteButton->setVisible(false);
    QWidget::leaveEvent(event);
}

} // namespace Tolvan
