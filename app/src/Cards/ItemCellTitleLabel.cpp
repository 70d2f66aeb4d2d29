#include <TolvanApp/Cards/ItemCellTitleLabel.h>

#include <TolvanUI/Fonts.h>
#include <TolvanUI/KeyboardFocus.h>
#include <TolvanUI/ViewLayout.h>
#include <TolvanUI/XXLayoutAnchorProvider.h>

#include <Platform/AppearanceOverride.h>
#include <Platform/MainThreadCheck.h>

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace Tolvan {

namespace {

constexpr double kPlaceholderAlpha = 0.6;

} // namespace

ItemCellTitleTextField::ItemCellTitleTextField(QWidget* parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setReadOnly(true);
    setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setFont(TolvanUI::Fonts::title3());
    setTextMargins(0, 0, 0, 0);
    // The text grows and shrinks the labels while the user types.
    connect(this, &QLineEdit::textChanged, this, [this] {
        updateGeometry();
        updateExpansionToolTip();
    });
    applyColors();
}

void ItemCellTitleTextField::setEditing(bool editing)
{
    setReadOnly(!editing);
    setAttribute(Qt::WA_TransparentForMouseEvents, !editing);
    update();
}

void ItemCellTitleTextField::setTextColor(const Platform::Color& color)
{
    if (color == m_textColor)
        return;
    m_textColor = color;
    applyColors();
}

QColor ItemCellTitleTextField::placeholderColor() const
{
    QColor color = m_textColor.resolved(this);
    color.setAlphaF(color.alphaF() * kPlaceholderAlpha);
    return color;
}

void ItemCellTitleTextField::applyColors()
{
    QPalette palette = this->palette();
    const QColor text = m_textColor.resolved(this);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::PlaceholderText, placeholderColor());
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    setPalette(palette);
    update();
}

QSize ItemCellTitleTextField::sizeHint() const
{
    const QString shown = text().isEmpty() ? placeholderText() : text();
    if (m_measured && m_measured->text == shown && m_measured->font == font())
        return m_measured->size;
    const QFontMetricsF metrics(font());
    // One extra point keeps the caret inside while editing.
    const int width = static_cast<int>(std::lround(metrics.horizontalAdvance(shown))) + 1;
    m_measured = Measured { shown, font(), QSize(width, static_cast<int>(std::ceil(metrics.height()))) };
    return m_measured->size;
}

QSize ItemCellTitleTextField::minimumSizeHint() const { return { 0, sizeHint().height() }; }

bool ItemCellTitleTextField::event(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateExpansionToolTip();
    if (Platform::isAppearanceChange(*event)) {
        const bool result = QLineEdit::event(event);
        applyColors();
        return result;
    }
    return QLineEdit::event(event);
}

void ItemCellTitleTextField::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    updateExpansionToolTip();
}

void ItemCellTitleTextField::updateExpansionToolTip()
{
    // A title cut at its tail shows whole in its tool tip.
    const QString shown = text();
    const bool isCut = !shown.isEmpty() && QFontMetrics(font()).horizontalAdvance(shown) > width();
    setToolTip(isCut ? shown : QString());
}

void ItemCellTitleTextField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && isEditing() && onEscape) {
        onEscape();
        event->accept();
        return;
    }
    const bool endsEdit = isEditing() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
    QLineEdit::keyPressEvent(event);
    // The line edit reports Return and then lets the key go on to its
    // parents, where the item list would paste the item: ending the edit is
    // all that Return does here.
    if (endsEdit)
        event->accept();
}

void ItemCellTitleTextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (isEditing() && onEndEditing)
        onEndEditing();
}

void ItemCellTitleTextField::paintEvent(QPaintEvent* event)
{
    if (isEditing()) {
        QLineEdit::paintEvent(event);
        return;
    }
    // Shown, the title is cut at its tail rather than scrolled.
    QPainter painter(this);
    painter.setFont(font());
    const bool isPlaceholder = text().isEmpty();
    painter.setPen(isPlaceholder ? placeholderColor() : m_textColor.resolved(this));
    const QString shown = isPlaceholder ? placeholderText() : text();
    const QRect area = rect();
    painter.drawText(area, Qt::AlignLeading | Qt::AlignVCenter,
        QFontMetrics(font()).elidedText(shown, Qt::ElideRight, area.width()));
}

ItemCellTitleLabel::ItemCellTitleLabel(QWidget* parent)
    : LayerBackedView(parent)
    , m_textField(new ItemCellTitleTextField)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    TolvanUI::addSubviews(*this, { m_textField },
        [this] { return TolvanUI::XXLayoutAnchorProvider(m_textField).pinEdges(this); });
    m_textField->onEscape = [this] { cancelEditing(); };
    // The label's size is its text's: it grows and shrinks while the user types.
    connect(m_textField, &QLineEdit::textChanged, this, [this] { updateGeometry(); });
    // Return, and a loss of focus (Tab, a click elsewhere), end the edit.
    m_textField->onEndEditing = [this] { commitEditing(); };
    connect(m_textField, &QLineEdit::returnPressed, this, [this] { commitEditing(); });
}

QSize ItemCellTitleLabel::sizeHint() const { return m_textField->sizeHint(); }
QSize ItemCellTitleLabel::minimumSizeHint() const { return m_textField->minimumSizeHint(); }

void ItemCellTitleLabel::mousePressEvent(QMouseEvent* event)
{
    if (m_isEditable && !isEditing() && event->button() == Qt::LeftButton) {
        beginEditing();
        event->accept();
        return;
    }
    // On to the card, which selects it.
    event->ignore();
}

void ItemCellTitleLabel::beginEditing()
{
    if (isEditing())
        return;
    m_originalText = m_textField->text();
    m_textField->setEditing(true);
    m_textField->setFocus(Qt::MouseFocusReason);
    m_textField->selectAll();
    m_logger->debug("A title edit began");
}

void ItemCellTitleLabel::commitEditing()
{
    if (!isEditing() || m_ending)
        return;
    endEditing();
    if (onCommitEditing)
        onCommitEditing(m_textField->text());
    m_logger->debug("A title edit was committed");
}

void ItemCellTitleLabel::cancelEditing()
{
    if (!isEditing() || m_ending)
        return;
    m_textField->setText(m_originalText.value_or(QString()));
    endEditing();
    m_logger->debug("A title edit was cancelled");
}

void ItemCellTitleLabel::endEditing()
{
    // Clearing the focus ends the field editor, which reports editingFinished
    // again; m_ending keeps that from committing a second time.
    m_ending = true;
    m_textField->setEditing(false);
    m_textField->deselect();
    m_textField->setCursorPosition(0);
    // Ended from the keyboard, the edit hands it back to the item list.
    TolvanUI::resignKeyboardToWindow(*m_textField);
    m_ending = false;
}

} // namespace Tolvan
