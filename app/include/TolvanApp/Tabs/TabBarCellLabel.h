#pragma once

#include <TolvanUI/LayerBackedView.h>

#include <QLineEdit>

#include <functional>

namespace Tolvan {

// The one-line field inside a tab's label: as wide as its text (so the tab
// grows and shrinks with the name as it is typed), no frame, no background.
// A name longer than the tab has room for is shown with its end elided.
class TabBarCellTextField final : public QLineEdit {
    Q_OBJECT
public:
    // QLineEdit's own margin on each side of its text.
    static constexpr int kTextMargin = 2;

    explicit TabBarCellTextField(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A tab's name, which turns into a text field for renaming: a double click on
// it or `beginEditing` starts; Return, Tab or the focus leaving commits the
// text as typed (an empty name included: the store gives it its default);
// Escape, `cancelEditing` or the tab going away restores the name it had.
// While not editing it lets every click and drag through to the tab.
//
// Main thread only; owned by its tab. Nothing fails here.
class TabBarCellLabel final : public TolvanUI::LayerBackedView {
    Q_OBJECT
public:
    explicit TabBarCellLabel(const QString& string, QWidget* parent = nullptr);

    std::function<void()> onBeginEditing;
    std::function<void()> onCancelEditing;
    std::function<void(const QString&)> onCommitEditing;

    TabBarCellTextField& textField() const { return *m_textField; }
    bool isEditable() const { return !m_textField->isReadOnly(); }
    // The name a cancel puts back.
    const QString& originalString() const { return m_originalString; }
    void setOriginalString(const QString& string) { m_originalString = string; }

    void beginEditing();
    void cancelEditing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setEditable(bool editable);
    void endEditing();
    void handKeyboardBack();

    TabBarCellTextField* m_textField;
    QString m_originalString;
};

} // namespace Tolvan
