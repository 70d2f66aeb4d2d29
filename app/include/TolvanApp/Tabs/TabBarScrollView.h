#pragma once

#include <TolvanUI/DirectionalEdgeInsets.h>
#include <TolvanUI/LayerBackedView.h>
#include <TolvanUI/LayoutBuilder.h>

#include <QRect>

namespace TolvanUI {
class NoShiftHorizontalScrollView;
}

namespace Tolvan {

// The sideways-scrolling holder of the tab strip: a scroll area without
// scroll bars whose document is a plain container padded by `contentInset`,
// an intrinsic width equal to that content (plus two 1-point edge lines) so
// the toolbar can size the strip, and a faint vertical line at each edge
// while tabs are scrolled out of sight on that side.
//
// Main thread only; an ordinary child widget, owned by its parent. Nothing
// here fails.
class TabBarScrollView final : public TolvanUI::LayerBackedView {
    Q_OBJECT
public:
    static constexpr double kHeight = 40.0;

    explicit TabBarScrollView(QWidget* parent = nullptr);
    ~TabBarScrollView() override;

    TolvanUI::NoShiftHorizontalScrollView& scrollView() const { return *m_scrollView; }
    // Holds the strip's content; sized to it.
    QWidget& documentContainerView() const { return *m_documentContainer; }
    QWidget& leadingShadowOverlay() const { return *m_leadingShadow; }
    QWidget& trailingShadowOverlay() const { return *m_trailingShadow; }
    TolvanUI::DirectionalEdgeInsets contentInset() const { return m_contentInset; }

    // Puts `view` into the document, its edges pinned to it inset by `contentInset`.
    void setContentView(QWidget* view);
    // Sizes the document to its content now (after the content changed).
    void updateDocumentSize();

    // Widens `rect` (document coordinates) by the horizontal insets, keeping
    // its origin, and scrolls it into view.
    void scrollRectToVisible(const QRectF& rect);
    // The horizontal scroll offset.
    int contentOffset() const;

    // Shows each edge line exactly when content is hidden on that side.
    void updateShadowVisibility();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TolvanUI::DirectionalEdgeInsets m_contentInset { 6, 7, 6, 7 };
    TolvanUI::NoShiftHorizontalScrollView* m_scrollView;
    QWidget* m_documentContainer;
    QWidget* m_leadingShadow;
    QWidget* m_trailingShadow;
    QWidget* m_content { nullptr };
};

} // namespace Tolvan
