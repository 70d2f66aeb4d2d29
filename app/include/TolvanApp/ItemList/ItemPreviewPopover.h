#pragma once

#include <TolvanUI/ViewAnimation.h>

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace TolvanUI {
class Animator;
}

namespace Tolvan {

class ItemPreview;

// The window that shows an item preview next to its card: frameless, above
// the window the card is in (see show), and never taking the keyboard focus,
// so the list keeps its keys (Space and Escape close it from there). A press
// anywhere outside it closes it. Opened with animation, it grows out of the
// card and fades in over 0.2 s on the kit's animation clock; showing another
// preview while it is open replaces the content in place without animation.
// While it opens, the preview is already in place and takes clicks; a
// picture of it drawn over it is what shows.
//
// Main thread only. Owns its preview; the owner keeps it by QPointer and
// hears of its closing through onWillClose. A closed popover deletes itself,
// and its opening animation ends with it.
class ItemPreviewPopover final : public QWidget {
public:
    // Between the anchor and the popover.
    static constexpr int kGap = 6;
    // The rim around the preview, in the preview's background colour.
    static constexpr int kRim = 4;
    // The least height the popover is made smaller to where the screen has
    // less room beside its anchor.
    static constexpr int kLeastHeight = 120;

    ItemPreviewPopover();
    ~ItemPreviewPopover() override;

    // Runs as the popover is about to close.
    std::function<void()> onWillClose;

    bool isDisplayed() const { return m_isDisplayed; }
    ItemPreview* preview() const;

    static constexpr double kOpeningDuration = 0.2;
    // The size the popover grows from, as a share of its own.
    static constexpr double kOpeningScale = 0.8;

    // Takes `preview` (replacing the one shown) and places the popover above
    // `anchor` (on the screen: the card's columns over the whole height of
    // the list's window), centred on it and kept on `screenArea`; below the
    // anchor when there is room there and not above; where neither has room,
    // on the side with more, the preview made smaller to fit. Animated, it
    // grows from the middle of its edge nearest the card as it fades in; not
    // animated, it shows at once and ends an opening under way.
    void show(ItemPreview* preview, const QRect& anchor, const QRect& screenArea,
        TolvanUI::Animated animated = TolvanUI::Animated::no);
    void close();

    // How far the opening has come, eased (0 to 1); none at rest.
    std::optional<double> openingProgress() const { return m_openingProgress; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class OpeningPicture;

    void startOpening(const QPointF& origin);
    void endOpening();

    QPointer<ItemPreview> m_preview;
    std::unique_ptr<TolvanUI::Animator> m_animator;
    QPointer<OpeningPicture> m_openingPicture;
    std::optional<double> m_openingProgress;
    bool m_isDisplayed { false };
    bool m_isClosing { false };
};

} // namespace Tolvan
