#pragma once

#include <TolvanLogging/InjectedLogger.h>
#include <TolvanUI/LayerBackedView.h>

#include <Platform/Color.h>

#include <QLineEdit>

#include <functional>
#include <optional>

namespace Tolvan {

// The title's text field: one line cut at the tail while shown (the whole
// title then in its tool tip), an ordinary line edit while an edit runs. Its placeholder (the item's default title)
// is drawn in the text colour at alpha 0.6 and follows every change of the
// text colour. Its size hint is its text's width on one line, so the title
// sizes the header's labels by its content and grows while the user types.
//
// Main thread only; owned by its title label.
class ItemCellTitleTextField final : public QLineEdit {
    Q_OBJECT
public:
    explicit ItemCellTitleTextField(QWidget* parent = nullptr);

    bool isEditing() const { return !isReadOnly(); }
    void setEditing(bool editing);

    const Platform::Color& textColor() const { return m_textColor; }
    void setTextColor(const Platform::Color& color);
    // The placeholder as drawn: the text colour at alpha 0.6.
    QColor placeholderColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    std::function<void()> onEscape;
    std::function<void()> onEndEditing;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyColors();
    void updateExpansionToolTip();

    Platform::Color m_textColor { Qt::white };
    // The last measured text and font with their size: the layout engine
    // asks for the size hint at every solve, and shaping is the slow part.
    struct Measured {
        QString text;
        QFont font;
        QSize size;
    };
    mutable std::optional<Measured> m_measured;
};

// The card's title, edited in place. An edit can begin only while the card
// allows it (isEditable, true while the card is selected): a click on the
// title then begins it, and the item collection view's rename command may.
// Return, Tab, a loss of focus, a click on the card or the card's
// deselection commit it, reporting the text through onCommitEditing; Escape
// cancels it, restoring the text and reporting nothing. Return and Escape
// only end the edit (they never reach the list or the panel), and an edit
// that held the keyboard hands it back to its window, that is to the list.
// The debug log says when an edit begins and how it ends (never the text),
// so that a test outside the process knows where its keys go.
//
// Main thread only; an ordinary child widget, owned by its header.
class ItemCellTitleLabel final : public TolvanUI::LayerBackedView {
    Q_OBJECT
public:
    explicit ItemCellTitleLabel(QWidget* parent = nullptr);

    bool isEditable() const { return m_isEditable; }
    void setIsEditable(bool editable) { m_isEditable = editable; }
    bool isEditing() const { return m_textField->isEditing(); }

    // Set by the item collection view; gets the text of a committed edit.
    std::function<void(const QString&)> onCommitEditing;

    void beginEditing();
    void commitEditing();
    void cancelEditing();

    ItemCellTitleTextField& textField() const { return *m_textField; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void endEditing();

    bool m_isEditable { false };
    ItemCellTitleTextField* m_textField;
    std::optional<QString> m_originalText;
    bool m_ending { false };
    TolvanLogging::InjectedLogger m_logger { "ItemCellTitleLabel" };
};

} // namespace Tolvan
