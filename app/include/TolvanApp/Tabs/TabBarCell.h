#pragma once

#include <TolvanApp/Tabs/TabBarCellIcon.h>
#include <TolvanApp/Tabs/TabBarCellLabel.h>

#include <TolvanUI/LayerBackedView.h>
#include <TolvanUI/LayoutBuilder.h>

#include <QStringList>

#include <functional>

class QMenu;

namespace Tolvan {

// One tab of the tab strip: an icon and the list's name, which can be renamed
// in place. It tracks hover, press, selection, editing and drag-over and
// paints its background from them; reports a click (press and release both
// inside) as a selection; offers its context menu on a right click; and takes
// item drops, but only of items dragged within this process, handing their
// identifiers on. It knows nothing of lists: the strip configures it and
// sets its callbacks.
//
// Main thread only; an arranged view of the strip, which removes it with
// `removeFromSuperview` (cancelling a rename in progress). A drop it cannot
// read is refused and changes nothing.
class TabBarCell final : public TolvanUI::LayerBackedView {
    Q_OBJECT
public:
    static constexpr double kCornerRadius = 6.0;

    TabBarCell(const QString& title, TabBarCellIconType iconType, QWidget* parent = nullptr);
    ~TabBarCell() override;

    std::function<void()> onSelect;
    std::function<void(const QString&)> onCommitEditing;
    std::function<void(const QStringList&)> onPerformDragOperation;
    // A new menu for each request, which the tab then owns; null for none.
    std::function<QMenu*()> menuProvider;
    // The tooltip, made when a hover asks for it: the text may count the
    // list's items, which a long history makes costly to do for every tab
    // the strip builds, and would be stale by the time anyone hovers. Empty
    // text or no provider: no tooltip.
    std::function<QString()> toolTipProvider;
    QString toolTipText() const { return toolTipProvider ? toolTipProvider() : QString(); }

    QString title() const { return m_title; }
    // Shown at once unless a rename is in progress: then it becomes the name
    // a cancel restores, and the typing goes on undisturbed.
    void setTitle(const QString& title);
    TabBarCellIconType iconType() const { return m_icon->type(); }
    void setIconType(TabBarCellIconType type) { m_icon->setType(std::move(type)); }

    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected) { m_isSelected = selected; }
    // Icons only: the label is hidden and gives up its width.
    bool isCollapsed() const { return m_isCollapsed; }
    void setCollapsed(bool collapsed);
    bool isEditing() const { return m_isEditing; }
    bool isHovered() const { return m_isHovered; }
    bool isPressed() const { return m_isPressed; }
    bool isDragDestination() const { return m_isDragDestination; }

    TabBarCellIcon& icon() const { return *m_icon; }
    TabBarCellLabel& label() const { return *m_label; }
    const TolvanUI::LayoutConstraintRef& labelTrailingConstraint() const { return m_labelTrailingConstraint; }

    // The background for the current states; call after changing any.
    void updateBackgroundColor();
    // The context menu, or null while editing or collapsed. Marks the tab hovered.
    QMenu* menuForEvent();
    // Cancels a rename in progress, leaves the strip and goes once control
    // is back in the event loop.
    void removeFromSuperview();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The press and moves go on to the strip's stack too, so a drag there
    // reorders the tabs.
    void forwardToParent(QMouseEvent& event);

    QString m_title;
    bool m_isSelected { false };
    bool m_isCollapsed { false };
    bool m_isEditing { false };
    bool m_isHovered { false };
    bool m_isPressed { false };
    bool m_isDragDestination { false };
    TabBarCellIcon* m_icon;
    TabBarCellLabel* m_label;
    TolvanUI::LayoutConstraintRef m_labelTrailingConstraint;
};

} // namespace Tolvan
