#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace TolvanCore {
class Snippet;
}

namespace Tolvan {

// What one stack row shows for an item: its icon's name ("icon.text",
// "icon.link", "icon.file", "icon.unknown") and its text.
struct StackRowContent {
    QString iconName;
    QString text;
    bool operator==(const StackRowContent&) const = default;
};

// Text and colour items show the text icon, links the link icon, files the
// file icon, everything else (images too) the unknown icon with "Unknown".
StackRowContent stackRowContent(const TolvanCore::Snippet& item);

// The row icons bundled with the program, drawn at `size` device pixels.
QPixmap stackRowIcon(const QString& name, int size);

// One row: the icon, at most two lines of text, and a delete button that
// shows while the pointer is on the row. Main thread only.
class TolvanStackSnippetCell final : public QWidget {
    Q_OBJECT

public:
    explicit TolvanStackSnippetCell(QWidget* parent = nullptr);
    void configure(const TolvanCore::Snippet& item);
    const StackRowContent& content() const { return m_content; }

Q_SIGNALS:
    void deleteRequested();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    StackRowContent m_content;
    QLabel* m_icon;
    QLabel* m_text;
    QToolButton* m_deleteButton;
};

} // namespace Tolvan
