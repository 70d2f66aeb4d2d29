#include <TolvanApp/Tabs/TabBarCellLabel.h>

#include <TolvanUI/Fonts.h>
#include <TolvanUI/KeyboardFocus.h>

#include <Platform/MainThreadCheck.h>

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cmath>

namespace Tolvan {

TabBarCellTextField::TabBarCellTextField(QWidget* parent)
    : QLineEdit(parent)
{
    setFont(TolvanUI::Fonts::body());
    setFrame(false);
    setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    setTextMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The width follows each keystroke.
    connect(this, &QLineEdit::textChanged, this, [this] { updateGeometry(); });
}

QSize TabBarCellTextField::sizeHint() const
{
    // The line edit keeps a margin of its own on each side of the text, and
    // the cursor needs a point after the last character. Given less, it
    // scrolls the text to keep the cursor in sight, and the first letter is
    // cut off for as long as the text stays scrolled.
    const QFontMetricsF metrics(font());
    const int width = static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2 * kTextMargin + 1;
    return QSize(width, QLineEdit::sizeHint().height());
}

QSize TabBarCellTextField::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void TabBarCellTextField::paintEvent(QPaintEvent* event)
{
    // A name wider than the tab: the line edit would scroll it to keep its
    // cursor, at the end, in sight and cut the name at its start. Shown, not
    // edited, it ends in an ellipsis instead, at the place the line edit
    // draws its text.
    if (!isReadOnly() || text().isEmpty()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents
        = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    const QFontMetrics metrics(font());
    const QRect line(contents.x() + kTextMargin, contents.y() + (contents.height() - metrics.height() + 1) / 2,
        contents.width() - 2 * kTextMargin, metrics.height());
    // What fits with the cursor's point after it is not scrolled (sizeHint).
    if (std::ceil(QFontMetricsF(font()).horizontalAdvance(text())) + 1 <= line.width()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setClipRect(contents);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(line, Qt::AlignLeading | Qt::AlignTop | Qt::TextSingleLine,
        metrics.elidedText(text(), Qt::ElideRight, line.width()));
}

TabBarCellLabel::TabBarCellLabel(const QString& string, QWidget* parent)
    : LayerBackedView(parent)
    , m_textField(new TabBarCellTextField)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textField);
    m_textField->setText(string);
    setEditable(false);
    m_textField->installEventFilter(this);
    connect(m_textField, &QLineEdit::editingFinished, this, [this] { endEditing(); });
}

void TabBarCellLabel::setEditable(bool editable)
{
    m_textField->setReadOnly(!editable);
    // Not editing, the tab takes every click and drag.
    m_textField->setAttribute(Qt::WA_TransparentForMouseEvents, !editable);
    setAttribute(Qt::WA_TransparentForMouseEvents, !editable);
    m_textField->setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    m_textField->setCursor(editable ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void TabBarCellLabel::beginEditing()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (isEditable())
        return;
    m_originalString = m_textField->text();
    setEditable(true);
    m_textField->setFocus(Qt::OtherFocusReason);
    m_textField->selectAll();
    if (onBeginEditing)
        onBeginEditing();
}

void TabBarCellLabel::cancelEditing()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!isEditable())
        return;
    // Not editable first, so the focus leaving below commits nothing.
    setEditable(false);
    m_textField->setText(m_originalString);
    m_textField->deselect();
    handKeyboardBack();
    if (onCancelEditing)
        onCancelEditing();
}

void TabBarCellLabel::endEditing()
{
    // Return and the focus leaving both end an edit; only the first counts.
    if (!isEditable())
        return;
    setEditable(false);
    m_textField->deselect();
    handKeyboardBack();
    if (onCommitEditing)
        onCommitEditing(m_textField->text());
}

void TabBarCellLabel::handKeyboardBack()
{
    // An edit ended from the keyboard hands it to the item list, so the
    // arrows work again; one ended by the focus moving elsewhere leaves it
    // where it went.
    TolvanUI::resignKeyboardToWindow(*m_textField);
}

bool TabBarCellLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_textField && event->type() == QEvent::KeyPress && isEditable()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            cancelEditing();
            return true;
        }
        // Tab ends the edit as Return does, rather than moving the focus on.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            endEditing();
            return true;
        }
    }
    if (watched == m_textField && event->type() == QEvent::ShortcutOverride && isEditable()) {
        // Escape belongs to the field while it edits, not to the panel.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
    }
    return LayerBackedView::eventFilter(watched, event);
}

} // namespace Tolvan
