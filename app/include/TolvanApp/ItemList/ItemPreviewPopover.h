#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace Tolvan {

class ItemPreview;

// The window that shows an item preview next to its card: frameless, above
// the card, and never taking the keyboard focus, so the list keeps its keys
// (Space and Escape close it from there). A press anywhere outside it closes
// it. Showing another preview while it is open replaces the content in place
// without animation.
//
// Main thread only. Owns its preview; the owner keeps it by QPointer and
// hears of its closing through onWillClose. A closed popover deletes itself.
class ItemPreviewPopover final : public QWidget {
public:
    // Between the card and the popover.
    static constexpr int kGap = 6;
    // The rim around the preview, in the preview's background colour.
    static constexpr int kRim = 4;

    ItemPreviewPopover();
    ~ItemPreviewPopover() override;

    // Runs as the popover is about to close.
    std::function<void()> onWillClose;

    bool isDisplayed() const { return m_isDisplayed; }
    ItemPreview* preview() const;

    // Takes `preview` (replacing the one shown) and places the popover above
    // `anchor` (a card's rectangle on the screen), centred on it and kept on
    // `screenArea`; below the card when there is no room above.
    void show(ItemPreview* preview, const QRect& anchor, const QRect& screenArea);
    void close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<ItemPreview> m_preview;
    bool m_isDisplayed { false };
    bool m_isClosing { false };
};

} // namespace Tolvan
