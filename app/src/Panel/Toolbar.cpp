/*
 * Places the search bar, the tab strip and two buttons by hand, and switches them between the
 * normal and the search layout. Requests to open or close the search, from the search bar's
 * callbacks or from a change of tab, end in applyState(). It changes the parts' state, moves them
 * to the rectangles worked out by frames(), and lets the search bar settle its focus and query.
 * The menu button opens a popup menu that is kept within the screen and the button's right edge.
 */
#include <TolvanApp/Panel/Toolbar.h>

#include <TolvanApp/Panel/SearchBar.h>
#include <TolvanApp/Tabs/TabBar.h>
#include <TolvanApp/Panel/ToolbarButton.h>
#include <TolvanApp/Panel/ToolbarViewModel.h>

#include <TolvanLocalization/LocalizedString.h>
#include <TolvanShortcut/ModifierFlags.h>
#include <TolvanUI/ViewAnimation.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/MainThreadCheck.h>

#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QScreen>

namespace Tolvan {

Toolbar::Toolbar(ToolbarViewModel& viewModel, QWidget* parent)
    : LayerBackedView(parent)
    , m_viewModel(viewModel)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    QPointer<Toolbar> weak(this);
    m_searchBar = new SearchBar(m_viewModel.searchViewModel(), this);
    m_tabBar = new TabBar(m_viewModel.sharedTabBarViewModel(), nullptr, this);
    m_createPinboardButton = new ToolbarButton(ToolbarButton::Icon::plus(),
        ToolbarButton::Shortcut { QStringLiteral("n"),
            TolvanShortcut::ModifierFlags::kShift | TolvanShortcut::ModifierFlags::kCommand },
        TolvanLocalization::localizedString(TolvanLocalization::kTableName, "general.action.create-pinboard", {},
            "Create Pinboard"),
        [weak] {
            if (auto* self = weak.data())
                self->m_viewModel.tabBarViewModel().createPinboardAndRename();
        },
        this);
    m_menuButton = new ToolbarButton(ToolbarButton::Icon::ellipsis(), std::nullopt, QString(), [weak] {
        if (auto* self = weak.data())
            self->showMenu();
    }, this);

    m_searchBar->onActivate = [weak] {
        if (auto* self = weak.data())
            self->setSearchActive(true, true);
    };
    m_searchBar->onDismiss = [weak] {
        if (auto* self = weak.data())
            self->dismissSearch();
    };
    m_searchBar->onResignKey = [weak] {
        // No focused widget: the panel window hands the keyboard to the
        // item list.
        if (auto* self = weak.data(); self && self->window())
            self->window()->setFocus(Qt::OtherFocusReason);
    };
    // Needs all four parts to exist, since placeParts() moves each of them.
    applyState(false, false);
    // Choosing another list while a search is open closes the search.
    m_selectionSubscription = m_viewModel.tabBarViewModel().selectedList.publisher().sink([weak](TolvanCore::SnippetList*) {
        if (auto* self = weak.data(); self && self->isSearchActive())
            self->dismissSearch();
    });
}

Toolbar::~Toolbar() = default;

bool Toolbar::isSearchActive() const
{
    return m_searchBar->isActive();
}

// Works out the target rectangles for either layout without moving anything. In a search the bar
// takes a quarter of the width and sits in the middle: a toolbar 1000 wide gives a bar of 250 at x
// 375, as long as a button is no wider than that.
Toolbar::Frames Toolbar::frames(bool searchActive) const
{
    const int w = width();
    const int buttonY = (kHeight - ToolbarButton::kSize) / 2;
    Frames frames;
    frames.menuButton = QRect(w - kMargin - ToolbarButton::kSize, buttonY, ToolbarButton::kSize, ToolbarButton::kSize);
    if (searchActive) {
        const int barWidth = std::max(ToolbarButton::kSize, w / 4);
        frames.searchBar = QRect((w - barWidth) / 2, buttonY, barWidth, ToolbarButton::kSize);
    } else {
        frames.searchBar = QRect(kMargin, buttonY, ToolbarButton::kSize, ToolbarButton::kSize);
    }
    // The tabs sit centred where there is room, never over the search bar
    // nor past the room the two buttons need.
    const int tabsStart = frames.searchBar.right() + 1 + kSpacing;
    // Outside a search the tabs also leave room for the create button that follows them.
    const int tabsLimit = frames.menuButton.left() - kMargin - (searchActive ? 0 : ToolbarButton::kSize + kSpacing);
    // The inner max keeps the upper bound from falling below 0 in a narrow toolbar, since
    // std::clamp needs its bounds in order. The clamp of tabsX below guards its bounds the same
    // way.
    const int tabsWidth = std::clamp(m_tabBar->sizeHint().width(), 0, std::max(0, tabsLimit - tabsStart));
    int tabsX = (w - tabsWidth) / 2;
    tabsX = std::clamp(tabsX, tabsStart, std::max(tabsStart, tabsLimit - tabsWidth));
    frames.tabBar = QRect(tabsX, 0, tabsWidth, kHeight);
    // During a search the create button is hidden and its frame is tucked under the right end of
    // the tabs, so on closing it moves out from there.
    const int createX = searchActive ? frames.tabBar.right() + 1 - ToolbarButton::kSize : frames.tabBar.right() + 1 + kSpacing;
    frames.createPinboardButton = QRect(createX, buttonY, ToolbarButton::kSize, ToolbarButton::kSize);
    return frames;
}

bool Toolbar::event(QEvent* event)
{
    // The parts are placed by hand, so a tab added, removed or renamed (the
    // tab strip asking for another width) has to place them again; else the
    // strip keeps its old width and scrolls its first tabs out of sight.
    // Animated, so a search opening or closing meanwhile keeps its motion.
    if (event->type() == QEvent::LayoutRequest)
        placeParts(isVisible());
    return LayerBackedView::event(event);
}

// Not animated, so the parts keep up with the window's edge while it is being resized.
void Toolbar::resizeEvent(QResizeEvent*)
{
    placeParts(false);
}

void Toolbar::placeParts(bool animated)
{
    const Frames target = frames(isSearchActive());
    TolvanUI::animate(std::nullopt, Platform::TimingFunction::easeOut(), animated ? TolvanUI::Animated::yes : TolvanUI::Animated::no,
        [&] {
            Platform::setFrame(*m_searchBar, target.searchBar);
            Platform::setFrame(*m_tabBar, target.tabBar);
            Platform::setFrame(*m_createPinboardButton, target.createPinboardButton);
            Platform::setFrame(*m_menuButton, target.menuButton);
        });
}

void Toolbar::setSearchActive(bool active, bool animated)
{
    applyState(active, animated);
}

void Toolbar::dismissSearch()
{
    applyState(false, true);
}

// The order matters. placeParts() reads the search state from the search bar and the wanted width
// from the tab strip, so both must be switched first. updateActiveState() comes last: it moves the
// focus and, on closing, empties the query and gives up the keyboard.
void Toolbar::applyState(bool active, bool animated)
{
    m_searchBar->setActive(active);
    m_tabBar->setCollapsed(active);
    m_createPinboardButton->setVisible(!active);
    placeParts(animated);
    m_searchBar->updateActiveState();
}

QPoint Toolbar::menuPosition() const
{
    return m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height()) + kMenuOffset);
}

// The strip of the screen from its left edge to the button's right edge. With the screen at x 0
// and the button ending at 1500, a menu 200 wide may start no further right than 1300.
QRect Toolbar::menuConfinement(const QRect& screenGeometry) const
{
    const int rightEdge = m_menuButton->mapToGlobal(QPoint(m_menuButton->width(), 0)).x();
    return QRect(screenGeometry.x(), screenGeometry.y(), std::max(0, rightEdge - screenGeometry.x()),
        screenGeometry.height());
}

void Toolbar::closeMenu()
{
    if (m_openMenu)
        m_openMenu->close();
}

// Builds a new menu on each call and shows nothing if the view model returns none. When the menu
// is wider than the room it has, the left edge wins and the menu runs past the button instead.
void Toolbar::showMenu()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_openMenu = m_viewModel.makeApplicationMenu();
    if (!m_openMenu)
        return;
    QMenu& menu = *m_openMenu;
    // The size hint depends on the style, which is applied by polishing; the menu has not been
    // shown yet, so this has to be asked for.
    menu.ensurePolished();
    const QSize size = menu.sizeHint();
    QPoint position = menuPosition();
    const QScreen* screen = m_menuButton->screen();
    const QRect confinement = menuConfinement(screen ? screen->geometry() : QRect(position, size));
    // Never past the button's right edge, nor off the screen's left edge.
    position.setX(std::max(confinement.left(), std::min(position.x(), confinement.right() + 1 - size.width())));
    // popup() returns at once while the menu stays open, so closeMenu() finds it through
    // m_openMenu.
    menu.popup(position);
}

} // namespace Tolvan
