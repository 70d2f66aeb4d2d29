#pragma once

#include <TolvanApp/ItemList/ItemPreview.h>

#include <Platform/AttributedString.h>

#include <QColor>
#include <QSizeF>
#include <QString>

class QTextBrowser;

namespace Tolvan {

// The text preview: a read-only view of an item's text that loads nothing
// from outside the item (images and style sheets named by the text stay
// away); a click on a link opens it through the workspace allow-list. It never
// takes the keyboard focus, which stays in the item list.
//
// Main thread only. The browser is a child of the view.
class TextItemPreview final : public ItemPreview {
public:
    static constexpr double kPlainTextLineHeight = 1.1;
    static constexpr int kInset = 12;

    explicit TextItemPreview(QWidget* parent = nullptr);

    // Plain text in the system font at line height 1.1, in the primary content
    // colour, on the view's own background.
    void showPlainText(const QString& text);
    // The text as stored, on `background` (the card's colour), which also
    // becomes the popover's rim.
    void showRichText(const Platform::AttributedString& text, const QColor& background);

    // The width the text takes unwrapped and the height it then needs.
    QSizeF naturalSize() const;
    QTextBrowser& browser() const { return *m_browser; }

private:
    QTextBrowser* m_browser;
};

} // namespace Tolvan
