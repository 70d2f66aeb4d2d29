/*
 * Shows a rounded text field with a magnifier and a clear button, and turns what happens in its
 * line edit into the callbacks onChange, onDismiss and onResignKey. Typing and clearing both end
 * in textChanged(), which reports the text, while setText() changes it without a report. Events of
 * the line edit pass through eventFilter() first, so that Escape, Return, Right and a loss of
 * focus can be answered before the line edit sees them. A callback may be left unset; each is
 * tested before it is called.
 */
#include <TolvanApp/Panel/SearchField.h>

#include <TolvanApp/Panel/ToolbarButton.h>

#include <TolvanLocalization/LocalizedString.h>
#include <TolvanUI/Palette.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/Symbols.h>

#include <QAbstractButton>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace Tolvan {

namespace {

// The clear button: the filled circle with its cross knocked out. It never
// takes the keyboard, so clicking it leaves the focus in the text.
class ClearButton final : public QAbstractButton {
public:
    explicit ClearButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(16, 16);
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ink = palette().color(QPalette::WindowText);
        ink.setAlphaF(isDown() ? 0.7f : 0.45f);
        Platform::paintSymbol(painter, QStringLiteral("xmark.circle.fill"), QRectF(rect()), ink);
    }
};

// The magnifier at the field's leading end.
class MagnifierView final : public QWidget {
public:
    explicit MagnifierView(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(ToolbarButton::kSize, ToolbarButton::kSize);
        // Clicks on the magnifier fall through to SearchField::mousePressEvent(), which puts the
        // focus in the text.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ink = palette().color(QPalette::WindowText);
        ink.setAlphaF(0.5f);
        const qreal side = ToolbarButton::Icon::kPointSize;
        Platform::paintSymbol(painter, ToolbarButton::Icon::search().name(),
            QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side), ink);
    }
};

} // namespace

SearchField::SearchField(QWidget* parent)
    : LayerBackedView(parent)
    , m_textField(new QLineEdit)
    , m_clearButton(new ClearButton(nullptr))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setCornerRadius(kCornerRadius);
    setBackgroundColor(TolvanUI::Palette::faintContent());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 0, 8, 0);
    layout->setSpacing(0);
    layout->addWidget(new MagnifierView(this));
    // The line edit and the clear button were made without a parent; adding them to the layout
    // makes them children of this field, which then owns them. The stretch of 1 gives the text the
    // spare width.
    layout->addWidget(m_textField, 1);
    layout->addSpacing(4);
    layout->addWidget(m_clearButton, 0, Qt::AlignVCenter);
    m_textField->setMinimumWidth(100);
    m_textField->setFrame(false);
    m_textField->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_textField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_textField->setPlaceholderText(
        TolvanLocalization::localizedString(TolvanLocalization::kTableName, "general.search", {}, "Search"));
    m_textField->installEventFilter(this);
    m_clearButton->setVisible(false);
    // textEdited fires for the user's own edits and not for QLineEdit::setText(), so a text set by
    // code is not sent back through onChange.
    connect(m_textField, &QLineEdit::textEdited, this, [this] { textChanged(); });
    connect(m_clearButton, &QAbstractButton::clicked, this, &SearchField::clear);
}

QString SearchField::text() const
{
    return m_textField->text();
}

// Takes the keyboard, or selects the whole text if the line edit already has it, so that the next
// key typed replaces the old query.
void SearchField::focus()
{
    if (m_textField->hasFocus()) {
        m_textField->selectAll();
        return;
    }
    if (window())
        m_textField->setFocus(Qt::OtherFocusReason);
}

// Replaces the text without calling onChange. The clear button has to be updated here because
// textEdited stays silent. Callers that also want the focus call focus() first: on a line edit
// already focused it selects everything, and after setText() that would leave the new text
// selected, to be lost at the next key.
void SearchField::setText(const QString& text)
{
    m_textField->setText(text);
    m_textField->setCursorPosition(static_cast<int>(text.size()));
    m_clearButton->setVisible(!text.isEmpty());
}

void SearchField::clear()
{
    focus();
    setText(QString());
    // setText() reports nothing, so the empty query has to be announced by hand.
    textChanged();
}

// The line edit already holds the new text when onChange runs. If the change comes back through
// SearchBar::syncQuery(), the two texts are equal and that call returns at once.
void SearchField::textChanged()
{
    m_clearButton->setVisible(!m_textField->text().isEmpty());
    if (onChange)
        onChange(m_textField->text());
}

void SearchField::mousePressEvent(QMouseEvent*)
{
    focus();
}

bool SearchField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_textField) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (handleKey(static_cast<QKeyEvent&>(*event)))
                return true;
            break;
        // Escape reaches a window's shortcuts first; the field answers it.
        case QEvent::ShortcutOverride:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                // Accepting the override makes Qt deliver Escape as an ordinary key press, which
                // then reaches handleKey().
                event->accept();
                return true;
            }
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // paintEvent() draws the focus ring from the current focus, so gaining and losing it
            // both need a repaint.
            update();
            // Losing the keyboard while empty ends the search; a popup (the
            // field's own context menu) or a window switch does not.
            if (event->type() == QEvent::FocusOut && m_textField->text().isEmpty() && m_textField->isEnabled()
                && isVisible() && onDismiss) {
                const auto reason = static_cast<QFocusEvent*>(event)->reason();
                if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                    onDismiss();
            }
            break;
        default:
            break;
        }
    }
    return LayerBackedView::eventFilter(watched, event);
}

// Returns true when the key is used up, which keeps it from the line edit; with false it goes on
// to normal editing.
bool SearchField::handleKey(QKeyEvent& event)
{
    const bool hasText = !m_textField->text().isEmpty();
    // Enter on the number pad carries KeypadModifier, so that modifier still counts as plain.
    const bool plain = (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (onResignKey && hasText && plain) {
        if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
            onResignKey();
            return true;
        }
        // Right leaves the text only when it could move no further: in "abc" with the cursor at 3
        // and nothing selected it hands over the keyboard, while at 2 it moves the cursor as
        // usual.
        if (event.key() == Qt::Key_Right && !m_textField->hasSelectedText()
            && m_textField->cursorPosition() == m_textField->text().size()) {
            onResignKey();
            return true;
        }
    }
    // Escape works in two steps: with "abc" in the field the first press empties it, and the
    // second finds no text and calls onDismiss.
    if (event.key() == Qt::Key_Escape && plain) {
        if (hasText) {
            clear();
            return true;
        }
        if (onDismiss) {
            onDismiss();
            return true;
        }
    }
    return false;
}

void SearchField::paintEvent(QPaintEvent* event)
{
    LayerBackedView::paintEvent(event);
    if (!m_textField->hasFocus())
        return;
    // The focus frame follows the whole rounded field, not the text alone.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ring = palette().color(QPalette::Highlight);
    ring.setAlphaF(0.6f);
    painter.setPen(QPen(ring, 2));
    // The pen is 2 wide and centred on its path, so an inset of 1 keeps the whole stroke inside
    // the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kCornerRadius, kCornerRadius);
}

} // namespace Tolvan
