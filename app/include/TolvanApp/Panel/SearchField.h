#pragma once

#include <TolvanUI/LayerBackedView.h>

#include <functional>

class QAbstractButton;
class QLineEdit;

namespace Tolvan {

// The rounded search field: the magnifier, the text and a clear button that
// shows while there is text. The focus frame goes around the whole field.
// Return and Right-arrow at the end of a non-empty text hand the keyboard
// back (onResignKey) and keep the text; Escape empties the text, and in an
// empty field asks to dismiss the search; so does losing the keyboard while
// empty.
//
// Main thread only; an ordinary child widget. onChange gets the text after
// each edit of the user's, never after setText.
class SearchField final : public TolvanUI::LayerBackedView {
    Q_OBJECT
public:
    static constexpr double kCornerRadius = 6;

    explicit SearchField(QWidget* parent = nullptr);

    std::function<void(const QString&)> onChange;
    std::function<void()> onDismiss;
    std::function<void()> onResignKey;

    QLineEdit& textField() const { return *m_textField; }
    QAbstractButton& clearButton() const { return *m_clearButton; }
    QString text() const;

    // Selects all the text when the field is being edited; else asks for
    // the keyboard.
    void focus();
    // The text with the caret at its end; onChange is not called.
    void setText(const QString& text);
    // Empties the field as the user would: onChange gets the empty text.
    void clear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void textChanged();
    bool handleKey(QKeyEvent& event);

    QLineEdit* m_textField;
    QAbstractButton* m_clearButton;
};

} // namespace Tolvan
