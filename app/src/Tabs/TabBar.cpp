/*
 * Shows the view model's lists as a scrolling row of tabs, where the tab at an index stands for
 * the list at that index. Collection changes reach apply(), which edits the row in place or
 * rebuilds it; selection and rename requests have subscriptions of their own. Clicks, edits, drops
 * and shortcuts go to the view model or its repository. Code that adds, removes or resizes tabs
 * has to end in layOutContent(), which refreshes the scrolled size.
 */
#include <TolvanApp/Tabs/TabBar.h>

#include <TolvanApp/SettingsKeys.h>
#include <TolvanApp/Tabs/TabBarCell.h>
#include <TolvanApp/Tabs/TabBarCellMenu.h>
#include <TolvanApp/Tabs/TabBarScrollView.h>
#include <TolvanApp/Tabs/TabBarViewModel.h>

#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/SnippetList.h>

#include <TolvanLocalization/Localized.h>
#include <TolvanUI/MediaTimingFunction.h>
#include <TolvanUI/ReorderableStackView.h>
#include <TolvanUI/ViewAnimation.h>
#include <TolvanUI/ViewLayout.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/DispatchQueue.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/UserDefaults.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <TolvanUI/NoShiftHorizontalScrollView.h>

namespace Tolvan {

namespace {

constexpr double kTabSpacing = 8.0;
constexpr int kVerticalInset = 10;
// A tab scrolled into view keeps this much of its neighbours in sight.
constexpr double kScrollMargin = 17.0;
constexpr double kScrollDuration = 0.15;
constexpr std::string_view kScrollOffsetKey = "tabBarScrollOffset";

} // namespace

// Null defaults fall back to the standard store.
TabBar::TabBar(std::shared_ptr<TabBarViewModel> viewModel, std::shared_ptr<Platform::UserDefaults> defaults,
    QWidget* parent)
    : LayerBackedView(parent)
    , m_viewModel(std::move(viewModel))
    , m_defaults(defaults ? std::move(defaults) : Platform::UserDefaults::standard())
    , m_scrollView(new TabBarScrollView)
    , m_stackView(new TolvanUI::ReorderableStackView)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Views come before the bindings, so a value delivered while subscribing meets a finished
    // strip.
    setUpViews();
    bindViewModel();
    // Installed on the application to see keys whichever widget has the focus; eventFilter()
    // narrows them to this window.
    qApp->installEventFilter(this);
}

TabBar::~TabBar() = default;

void TabBar::setUpViews()
{
    m_stackView->setOrientation(Qt::Horizontal);
    m_stackView->setSpacing(kTabSpacing);
    m_stackView->setAlignment(TolvanUI::StackView::Alignment::Height);
    m_scrollView->setContentView(m_stackView);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, kVerticalInset, 0, kVerticalInset);
    layout->addWidget(m_scrollView);
    // The height is held to sizeHint(), which adds both vertical insets.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    QPointer<TabBar> self(this);
    m_stackView->setOnBeginMoving([self](int index) -> std::optional<QImage> {
        TabBar* bar = self.data();
        TabBarCell* tab = bar ? bar->tabAt(index) : nullptr;
        if (!tab)
            return std::nullopt;
        // The background is taken off just for the snapshot, so the dragged image goes without it,
        // and is worked out again right after.
        tab->setBackgroundColor(std::nullopt);
        const QImage image = TolvanUI::snapshotImage(*tab);
        tab->updateBackgroundColor();
        // Tool tips are silenced on all tabs during the drag. Commit and cancel both rebuild the
        // tabs, which gives them their providers back.
        for (QWidget* view : bar->m_stackView->arrangedSubviews()) {
            view->setToolTip(QString());
            if (auto* other = qobject_cast<TabBarCell*>(view))
                other->toolTipProvider = nullptr;
        }
        return image;
    });
    m_stackView->setOnCommitMoving([self](int from, int to) {
        if (TabBar* bar = self.data())
            bar->commitMoving(from, to);
    });
    m_stackView->setOnCancelMoving([self](int) {
        if (TabBar* bar = self.data())
            bar->rebuildAllTabs();
    });

    observeShortcut(Settings::showPreviousPinboard().key, m_previousListShortcutObserver);
    observeShortcut(Settings::showNextPinboard().key, m_nextListShortcutObserver);
}

void TabBar::commitMoving(int from, int to)
{
    auto lists = m_viewModel->lists();
    if (from >= 0 && from < lists->numberOfElements()) {
        TolvanCore::SnippetList* list = lists->elementAtIndex(from);
        // Makes apply() drop the next change it is given, since the rebuild below already draws
        // the new order. It has to be set before the move, which may publish at once.
        m_skipNextChangeset = true;
        // Counted before the list leaves its place, so it ends at `to`.
        const std::size_t destination = static_cast<std::size_t>(to + (from < to ? 1 : 0));
        // Moving tab 1 to place 3 passes 4, because the list still fills its old slot; moving tab
        // 3 to place 1 passes 1.
        m_viewModel->moveList(*list, destination);
    }
    rebuildAllTabs();
    // Looked up after the rebuild, which has replaced the cells.
    if (TabBarCell* tab = tabAt(to); tab && tab->isSelected())
        scrollTabIntoView(*tab);
}

void TabBar::observeShortcut(const QString& key, Platform::AnyCancellable& token)
{
    // The first call is taken as the report of the present value and skipped. The flag is shared
    // so that it outlives this function and is common to copies of the callback.
    auto isInitial = std::make_shared<bool>(true);
    QPointer<TabBar> self(this);
    token = m_defaults->observe(key, [self, isInitial](const auto&) {
        if (*isInitial) {
            *isInitial = false;
            return;
        }
        // Observers may be told on another thread.
        Platform::DispatchQueue::main().async([self] {
            if (TabBar* bar = self.data())
                bar->rebuildAllTabs();
        });
    });
}

void TabBar::bindViewModel()
{
    // These callbacks capture the bar itself, so the subscriptions must not outlive it; they are
    // kept in its members.
    m_listChanges = m_viewModel->lists()->changesetPublisher().sink(
        [this](const TolvanCore::CollectionChange& change) { apply(change); });
    m_selection = m_viewModel->selectedList.publisher().sink([this](TolvanCore::SnippetList* list) {
        // A null selection leaves the tabs marked as they were.
        if (list)
            select(list);
    });
    m_renameRequests = m_viewModel->beginEditingListSubject.publisher().sink(
        [this](TolvanCore::SnippetList* list) { beginRenaming(list); });
}

TabBarCell* TabBar::tabAt(int index) const
{
    const QList<QWidget*>& tabs = m_stackView->arrangedSubviews();
    // Callers rely on null both for an index out of range and for a view in the row that is not a
    // tab.
    if (index < 0 || index >= tabs.size())
        return nullptr;
    return qobject_cast<TabBarCell*>(tabs[index]);
}

int TabBar::tabCount() const { return static_cast<int>(m_stackView->arrangedSubviews().size()); }

TabBarCell* TabBar::insertTab(int index)
{
    // The empty title and history icon are placeholders: configureTab() has to follow with the
    // same index to tie the tab to its list.
    auto* tab = new TabBarCell(QString(), TabBarCellIconType::history());
    m_stackView->insertArrangedSubview(tab, index);
    // A name being typed widens its tab: the strip makes room for it at each
    // keystroke rather than squeezing the other tabs' names.
    connect(&tab->label().textField(), &QLineEdit::textEdited, this, [this] { layOutContent(); });
    return tab;
}

void TabBar::removeTab(TabBarCell* tab)
{
    m_stackView->removeArrangedSubview(tab);
    tab->removeFromSuperview();
}

void TabBar::rebuildAllTabs()
{
    // A copy, because the loop takes views out of the stack it came from.
    const QList<QWidget*> old = m_stackView->arrangedSubviews();
    for (QWidget* view : old) {
        if (auto* tab = qobject_cast<TabBarCell*>(view))
            removeTab(tab);
        else
            m_stackView->removeArrangedSubview(view);
    }
    const auto count = static_cast<int>(m_viewModel->lists()->numberOfElements());
    for (int index = 0; index < count; ++index) {
        insertTab(index);
        configureTab(index);
    }
    layOutContent();
}

void TabBar::layOutContent()
{
    m_scrollView->updateDocumentSize();
    updateGeometry();
}

void TabBar::apply(const TolvanCore::CollectionChange& change)
{
    if (m_skipNextChangeset) {
        m_skipNextChangeset = false;
        return;
    }
    const TolvanCore::CollectionChange::Changeset* changes = change.changeset();
    // Without a changeset nothing tells which tabs differ, so all are made again.
    if (!changes) {
        rebuildAllTabs();
        return;
    }
    // Each step acts on the strip as the one before left it, so the order of indices matters: with
    // tabs A, B and C, deleting 0 and then 1 removes A and C.
    for (std::int64_t index : changes->deletions) {
        TabBarCell* tab = tabAt(static_cast<int>(index));
        if (!tab)
            continue;
        const bool wasSelected = tab->isSelected();
        removeTab(tab);
        // The mark went with the removed tab, so it is set again from the model's current
        // selection.
        if (wasSelected && m_viewModel->selectedList.value())
            select(m_viewModel->selectedList.value());
    }
    for (std::int64_t index : changes->insertions) {
        insertTab(static_cast<int>(index));
        configureTab(static_cast<int>(index));
    }
    for (const auto& move : changes->moves) {
        if (TabBarCell* tab = tabAt(static_cast<int>(move.from)))
            m_stackView->insertArrangedSubview(tab, static_cast<int>(move.to));
    }
    // Updates come last because configureTab() pairs a tab with the list at the same index, which
    // holds once the row has its final order.
    for (std::int64_t index : changes->updates)
        configureTab(static_cast<int>(index));
    TolvanUI::animate(std::nullopt, TolvanUI::MediaTimingFunction::easeOut(), TolvanUI::Animated::yes,
        [this] { layOutContent(); });
}

QString TabBar::toolTipFor(TolvanCore::SnippetList& list) const
{
    const auto previous = Settings::read(*m_defaults, Settings::showPreviousPinboard());
    const auto next = Settings::read(*m_defaults, Settings::showNextPinboard());
    // If either shortcut is unset the whole tip is dropped, item count included.
    if (!previous || !next)
        return QString();
    return Localized::dItems(static_cast<std::int64_t>(list.itemCount())) + QStringLiteral(" (")
        + previous->shownText() + QStringLiteral(", ") + next->shownText() + QStringLiteral(" to navigate)");
}

void TabBar::configureTab(int index)
{
    auto lists = m_viewModel->lists();
    TabBarCell* tab = tabAt(index);
    // While changes are being applied the row and the collection can differ in length; an index
    // beyond either is ignored.
    if (!tab || index >= lists->numberOfElements())
        return;
    TolvanCore::SnippetList* list = lists->elementAtIndex(index);
    tab->setTitle(list->name());
    if (auto* pinboard = dynamic_cast<TolvanCore::Pinboard*>(list))
        tab->setIconType(TabBarCellIconType::pinboard(pinboard->color()));
    else
        tab->setIconType(TabBarCellIconType::history());
    tab->setSelected(m_viewModel->selectedList.value() == list);
    tab->updateBackgroundColor();

    QPointer<TabBar> self(this);
    // The callbacks guard the bar but hold the list as a plain pointer, so the list has to live as
    // long as they can be called.
    tab->toolTipProvider = [self, list] {
        TabBar* bar = self.data();
        return bar ? bar->toolTipFor(*list) : QString();
    };
    tab->onSelect = [self, list] {
        if (TabBar* bar = self.data())
            bar->m_viewModel->select(*list);
    };
    tab->onCommitEditing = [self, list](const QString& name) {
        if (TabBar* bar = self.data())
            bar->m_viewModel->updateList(name, *list);
    };
    tab->onPerformDragOperation = [self, list](const QStringList& identifiers) {
        if (TabBar* bar = self.data())
            bar->performDrop(list, identifiers);
    };
    tab->menuProvider = [self, list]() -> QMenu* {
        TabBar* bar = self.data();
        return bar ? new TabBarCellMenu(*list, bar->m_viewModel) : nullptr;
    };
    // A tab added while the bar is collapsed takes on that state here.
    applyCollapse(*tab);
}

void TabBar::applyCollapse(TabBarCell& tab) { tab.setCollapsed(m_isCollapsed); }

void TabBar::performDrop(TolvanCore::SnippetList* list, const QStringList& identifiers)
{
    TolvanCore::ItemRepository& repository = m_viewModel->itemRepository();
    std::vector<TolvanCore::Snippet*> items;
    for (const QString& identifier : identifiers) {
        // Identifiers that match no item are left out, and the rest are still moved.
        if (TolvanCore::Snippet* item = repository.itemForURI(identifier))
            items.push_back(item);
    }
    if (items.empty())
        return;
    repository.moveItems(items, *list);
}

void TabBar::select(TolvanCore::SnippetList* list)
{
    // All marks are cleared before the lookup, so a list without a tab leaves none selected.
    for (int index = 0; index < tabCount(); ++index) {
        if (TabBarCell* tab = tabAt(index)) {
            tab->setSelected(false);
            tab->updateBackgroundColor();
        }
    }
    const std::optional<std::int64_t> index = m_viewModel->firstIndexOf(list);
    TabBarCell* tab = index ? tabAt(static_cast<int>(*index)) : nullptr;
    if (!tab)
        return;
    tab->setSelected(true);
    tab->updateBackgroundColor();
    scrollTabIntoView(*tab);
}

void TabBar::scrollTabIntoView(TabBarCell& tab, std::function<void()> completion)
{
    // Tabs may have just changed, and the target and scroll range below depend on the current
    // size.
    m_scrollView->updateDocumentSize();
    const QRect frame = tab.geometry().translated(m_stackView->geometry().topLeft());
    // A tab at x 100 and 60 wide gives a target from 83 to 177, 17 more on each side.
    const QRectF target(frame.x() - kScrollMargin, frame.y(), frame.width() + 2 * kScrollMargin, frame.height());
    QScrollBar& bar = *m_scrollView->scrollView().horizontalScrollBar();
    const double from = bar.value();
    // Where the scroll view would go, found by asking it and then going back.
    m_scrollView->scrollRectToVisible(target);
    const double to = bar.value();
    bar.setValue(static_cast<int>(from));
    QPointer<QScrollBar> scrollBar(&bar);
    TolvanUI::animate(kScrollDuration, TolvanUI::MediaTimingFunction::easeOut(), TolvanUI::Animated::yes,
        [&] {
            // The animation can outlast the bar, hence the guarded pointer. Values are rounded
            // because a scroll bar holds whole numbers.
            Platform::setAnimatedValue<double>(bar, kScrollOffsetKey, from, to, [scrollBar](const double& value) {
                if (scrollBar)
                    scrollBar->setValue(static_cast<int>(std::lround(value)));
            });
        },
        std::move(completion));
}

void TabBar::setCollapsed(bool collapsed)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_isCollapsed = collapsed;
    for (int index = 0; index < tabCount(); ++index) {
        if (TabBarCell* tab = tabAt(index))
            applyCollapse(*tab);
    }
    layOutContent();
    // A collapsed bar jumps to its start and needs no scrolling to the selection.
    if (collapsed) {
        m_scrollView->scrollView().horizontalScrollBar()->setValue(0);
        return;
    }
    QPointer<TabBar> self(this);
    // Put off to a later turn of the main queue, so the widened tabs can be laid out before the
    // selected one is measured. The bar may be gone by then.
    Platform::DispatchQueue::main().async([self] {
        TabBar* bar = self.data();
        if (!bar)
            return;
        for (int index = 0; index < bar->tabCount(); ++index) {
            if (TabBarCell* tab = bar->tabAt(index); tab && tab->isSelected()) {
                bar->scrollTabIntoView(*tab);
                return;
            }
        }
    });
}

void TabBar::beginRenaming(TolvanCore::SnippetList* list)
{
    const std::optional<std::int64_t> index = m_viewModel->firstIndexOf(list);
    TabBarCell* tab = index ? tabAt(static_cast<int>(*index)) : nullptr;
    if (!tab)
        return;
    // Ends any other editing, the search field's among them.
    if (QWidget* focused = window()->focusWidget())
        focused->clearFocus();
    QPointer<TabBarCell> guarded(tab);
    // Editing starts when the scroll has ended. A rebuild in the meantime may have removed the
    // tab, in which case nothing is edited.
    scrollTabIntoView(*tab, [guarded] {
        if (TabBarCell* renamed = guarded.data())
            renamed->label().beginEditing();
    });
}

bool TabBar::performKeyEquivalent(const QKeyEvent& event)
{
    const std::optional<TolvanShortcut::Shortcut> pressed = TolvanShortcut::Shortcut::fromKeyEvent(event);
    if (!pressed)
        return false;
    // An unset shortcut cannot match, since the pressed one has a value. If both settings hold the
    // same keys, the previous list wins.
    if (Settings::read(*m_defaults, Settings::showPreviousPinboard()) == pressed) {
        m_viewModel->selectPrevious();
        return true;
    }
    if (Settings::read(*m_defaults, Settings::showNextPinboard()) == pressed) {
        m_viewModel->selectNext();
        return true;
    }
    return false;
}

bool TabBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && isVisible()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Returning true keeps the key from the widget it was meant for, so shortcuts win over
        // text fields. Keys of other windows pass untouched.
        if (widget && widget->window() == window() && performKeyEquivalent(*static_cast<QKeyEvent*>(event)))
            return true;
    }
    return LayerBackedView::eventFilter(watched, event);
}

QSize TabBar::sizeHint() const
{
    const QSize content = m_scrollView->sizeHint();
    // Must agree with the layout's margins: content 30 high asks for 50.
    return QSize(content.width(), content.height() + 2 * kVerticalInset);
}

} // namespace Tolvan
