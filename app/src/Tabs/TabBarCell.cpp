/*
 * Draws one tab, an icon beside a name that can be edited in place, and turns mouse, menu and drop
 * events into calls on callbacks set from outside. The handlers record what is going on in a few
 * flags, and updateBackgroundColor has to run after a flag changes, as it picks the colour from
 * them. Left presses and drags are also passed to the parent widget, while a release inside the
 * tab selects it. The label runs the rename and reports its start and end through its own
 * callbacks.
 */
#include <TolvanApp/Tabs/TabBarCell.h>

#include <TolvanApp/Tabs/ItemIdentifierDrop.h>

#include <TolvanUI/Palette.h>
#include <TolvanUI/ViewLayout.h>
#include <TolvanUI/XXLayoutAnchorProvider.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/Color.h>
#include <Platform/MainThreadCheck.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace Tolvan {

namespace {

constexpr double kHorizontalInset = 8.0;
constexpr double kIconLabelSpacing = 6.0;
constexpr double kLabelVerticalInset = 6.0;
constexpr double kMaximumLabelWidth = 200.0;

} // namespace

TabBarCell::TabBarCell(const QString& title, TabBarCellIconType iconType, QWidget* parent)
    : LayerBackedView(parent)
    , m_title(title)
    , m_icon(new TabBarCellIcon(std::move(iconType)))
    , m_label(new TabBarCellLabel(title))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setCornerRadius(kCornerRadius);
    setAttribute(Qt::WA_Hover);
    setAcceptDrops(true);

    using TolvanUI::XXLayoutAnchorProvider;
    const XXLayoutAnchorProvider tab(this);
    const XXLayoutAnchorProvider icon(m_icon);
    const XXLayoutAnchorProvider label(m_label);
    // Kept as a member so setCollapsed can switch it off. While active it ties the tab's width to
    // the label: with a 16 wide icon and a 60 wide label, 8 + 16 + 6 + 60 + 8 = 98. Without it the
    // icon's trailing limit still holds, and the tab can shrink to 8 + 16 + 8 = 32.
    m_labelTrailingConstraint = label.trailingAnchor().equalTo(tab.trailingAnchor(), -kHorizontalInset);
    TolvanUI::addSubviews(*this, { m_icon, m_label }, [&] {
        return TolvanUI::LayoutBuilder::buildBlock(icon.centerYAnchor().equalTo(tab.centerYAnchor()),
            icon.leadingAnchor().equalTo(tab.leadingAnchor(), kHorizontalInset),
            icon.trailingAnchor().lessThanOrEqualTo(tab.trailingAnchor(), -kHorizontalInset),
            label.pinVerticalEdges(tab, kLabelVerticalInset),
            label.widthAnchor().lessThanOrEqualToConstant(kMaximumLabelWidth),
            label.leadingAnchor().equalTo(icon.trailingAnchor(), kIconLabelSpacing), m_labelTrailingConstraint);
    });

    m_label->onBeginEditing = [this] {
        m_isEditing = true;
        updateBackgroundColor();
    };
    m_label->onCancelEditing = [this] {
        m_isEditing = false;
        updateBackgroundColor();
    };
    m_label->onCommitEditing = [this](const QString& text) {
        m_isEditing = false;
        updateBackgroundColor();
        if (onCommitEditing)
            onCommitEditing(text);
    };
}

TabBarCell::~TabBarCell() = default;

void TabBarCell::setTitle(const QString& title)
{
    m_title = title;
    // During a rename the field holds what the user is typing, so the new title goes in as the
    // original string, the text that cancelEditing restores.
    if (m_label->isEditable())
        m_label->setOriginalString(title);
    else
        m_label->textField().setText(title);
}

void TabBarCell::setCollapsed(bool collapsed)
{
    m_isCollapsed = collapsed;
    m_labelTrailingConstraint->setActive(!collapsed);
    Platform::setAlpha(*m_label, collapsed ? 0.0 : 1.0);
    updateBackgroundColor();
}

void TabBarCell::updateBackgroundColor()
{
    std::optional<Platform::Color> colour;
    // The first match wins: a selected tab under the pointer keeps the selected colour, while a
    // selected but collapsed one falls through to the pressed and hover tests.
    if (m_isEditing)
        colour = TolvanUI::Palette::faintContent();
    else if (m_isSelected && !m_isCollapsed)
        colour = TolvanUI::Palette::quaternaryContent();
    else if (m_isPressed || m_isDragDestination)
        colour = TolvanUI::Palette::quaternaryContent();
    else if (m_isHovered)
        colour = TolvanUI::Palette::faintContent();
    setBackgroundColor(colour);
    update();
}

QMenu* TabBarCell::menuForEvent()
{
    if (m_isEditing || m_isCollapsed)
        return nullptr;
    // Holds the highlight while the menu is open; contextMenuEvent works out the real hover state
    // afterwards.
    m_isHovered = true;
    updateBackgroundColor();
    return menuProvider ? menuProvider() : nullptr;
}

void TabBarCell::removeFromSuperview()
{
    // Cancelling comes first, while the label still sits in its window, because it hands the
    // keyboard back and runs onCancelEditing. The deletion is deferred so that the tab can be
    // removed from inside one of its own event handlers.
    m_label->cancelEditing();
    hide();
    setParent(nullptr);
    deleteLater();
}

void TabBarCell::paintEvent(QPaintEvent* event)
{
    LayerBackedView::paintEvent(event);
    if (!m_isEditing)
        return;
    // The focus ring of the rename goes around the whole tab.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ring = Platform::Color::system(Platform::SystemColor::ControlAccent).resolved(this);
    ring.setAlphaF(0.6F);
    painter.setPen(QPen(ring, 2.0));
    painter.setBrush(Qt::NoBrush);
    // The 2 wide pen straddles its path, so the path is moved in by 1 to keep the stroke inside
    // the widget: at a width of 100 it runs from 1 to 99 and paints 0 to 2 and 98 to 100. The
    // radius shrinks by 1 to match.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kCornerRadius - 1, kCornerRadius - 1);
}

bool TabBarCell::event(QEvent* event)
{
    // The base class shows whatever tool tip is set, so the text is refreshed just before it
    // handles the event.
    if (event->type() == QEvent::ToolTip)
        setToolTip(toolTipText());
    return LayerBackedView::event(event);
}

void TabBarCell::enterEvent(QEnterEvent* event)
{
    LayerBackedView::enterEvent(event);
    // A pointer that arrives with a button held, as in a drag, does not light the tab.
    m_isHovered = QApplication::mouseButtons() == Qt::NoButton;
    updateBackgroundColor();
}

void TabBarCell::leaveEvent(QEvent* event)
{
    LayerBackedView::leaveEvent(event);
    m_isHovered = false;
    m_isPressed = false;
    updateBackgroundColor();
}

void TabBarCell::forwardToParent(QMouseEvent& event)
{
    QWidget* stack = parentWidget();
    if (!stack)
        return;
    // The position is restated in the parent's coordinates: a press at x 10 in a tab placed at x
    // 120 arrives as 130. The event is a local object, so it must be delivered synchronously and
    // not queued.
    QMouseEvent forwarded(event.type(), mapTo(stack, event.position()), event.scenePosition(), event.globalPosition(),
        event.button(), event.buttons(), event.modifiers(), event.pointingDevice());
    QApplication::sendEvent(stack, &forwarded);
}

void TabBarCell::mousePressEvent(QMouseEvent* event)
{
    // A click into the name being edited belongs to the field.
    if (m_isEditing) {
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        LayerBackedView::mousePressEvent(event);
        return;
    }
    m_isPressed = true;
    updateBackgroundColor();
    event->accept();
    forwardToParent(*event);
}

void TabBarCell::mouseMoveEvent(QMouseEvent* event)
{
    if (m_isEditing || !(event->buttons() & Qt::LeftButton)) {
        event->accept();
        return;
    }
    // A drag of the stack runs inside this call; the tab may be rebuilt meanwhile.
    const QPointer<TabBarCell> self(this);
    forwardToParent(*event);
    // A drag can swallow the release, so mouseReleaseEvent may not come; the live button state
    // tells whether the press is over.
    if (self && QApplication::mouseButtons() == Qt::NoButton) {
        m_isPressed = false;
        updateBackgroundColor();
    }
}

void TabBarCell::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_isEditing || event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    // Read before the flag is cleared. A press already ended in mouseMoveEvent or leaveEvent
    // leaves this false, so the end of a drag does not select the tab.
    const bool wasPressed = m_isPressed;
    m_isPressed = false;
    updateBackgroundColor();
    event->accept();
    if (wasPressed && rect().contains(event->position().toPoint()) && onSelect)
        onSelect();
}

void TabBarCell::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!m_isEditing && !m_isCollapsed && event->button() == Qt::LeftButton
        && m_label->geometry().contains(event->position().toPoint())) {
        event->accept();
        // This sets m_isEditing through onBeginEditing, so the release that follows the double
        // click is swallowed and does not select again.
        m_label->beginEditing();
        return;
    }
    // Otherwise the second click is an ordinary press.
    mousePressEvent(event);
}

void TabBarCell::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    QMenu* menu = menuForEvent();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<TabBarCell> self(this);
    menu->exec(event->globalPos());
    if (self) {
        // The pointer may have moved anywhere while the menu ran its own event loop, so hover is
        // measured afresh.
        m_isHovered = rect().contains(mapFromGlobal(QCursor::pos()));
        updateBackgroundColor();
    }
}

void TabBarCell::dragEnterEvent(QDragEnterEvent* event)
{
    // Other drags (the strip's own reordering among them) go on to the strip.
    if (!isOwnItemDrag(*event)) {
        event->ignore();
        return;
    }
    m_isDragDestination = true;
    updateBackgroundColor();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TabBarCell::dragLeaveEvent(QDragLeaveEvent* event)
{
    LayerBackedView::dragLeaveEvent(event);
    m_isDragDestination = false;
    updateBackgroundColor();
}

void TabBarCell::dropEvent(QDropEvent* event)
{
    // Qt sends no drag leave after a drop, so the highlight is cleared here, even if the drop is
    // then refused.
    m_isDragDestination = false;
    updateBackgroundColor();
    const std::optional<QStringList> identifiers = droppedItemIdentifiers(*event);
    if (!onPerformDragOperation || !identifiers) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    onPerformDragOperation(*identifiers);
}

} // namespace Tolvan
