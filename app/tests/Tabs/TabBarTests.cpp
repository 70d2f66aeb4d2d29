/*
 * Runs a strip of tabs against a model with one history and a number of pinboards, and checks that
 * the two follow each other. Changes to the model reach the tabs through the main queue, so tests
 * drain it before reading titles or order. In the other direction the tests call the handlers that
 * tabs and stack expose, such as those for selecting, dropping and committing a drag, and then
 * look at the model. A strip that reorders its own tabs must skip the one report of that move,
 * which a scripted collection checks in detail.
 */
#include "TabTestSupport.h"

#include <TolvanApp/SettingsKeys.h>
#include <TolvanApp/Tabs/TabBarCellMenu.h>

#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/PasteboardHistory.h>

#include <TolvanUI/ReorderableStackView.h>

#include <gmock/gmock.h>

#include <Platform/CurrentValueSubject.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>

namespace Tolvan {
namespace {

using TabTesting::TabStripTest;
using testing::ElementsAre;

// The number given to withStrip counts pinboards without the history, so two of them make three
// tabs and pinboard "1" is at index 1.
TEST_F(TabStripTest, ShowsOneTabPerListWithTheHistorySelected)
{
    withStrip(2, [&] {
        EXPECT_THAT(tabNames(), ElementsAre(history().name(), "1", "2"));
        EXPECT_TRUE(strip->tabAt(0)->iconType().isHistory());
        EXPECT_EQ(strip->tabAt(1)->iconType(), TabBarCellIconType::pinboard(Qt::red));
        EXPECT_EQ(selectedTab(), 0);
    });
}

TEST_F(TabStripTest, AppliesChangesToTheTabsItHas)
{
    withStrip(2, [&] {
        // Kept to compare pointers later: a strip that rebuilt its tabs could show the right
        // titles and still lose state such as a rename under way.
        TabBarCell* first = strip->tabAt(1);
        const int widthBefore = strip->scrollView().sizeHint().width();
        TolvanCore::Pinboard* made = model->createPinboard("3", Qt::blue);
        Platform::drainMainQueue();
        EXPECT_THAT(tabNames(), ElementsAre(history().name(), "1", "2", "3"));
        EXPECT_GT(strip->tabAt(3)->width(), 30);
        // The strip grows by the new tab and the gap of 8 before it, and by nothing else.
        EXPECT_EQ(strip->scrollView().sizeHint().width(), widthBefore + strip->tabAt(3)->width() + 8);
        // Incremental: the tabs already there stay.
        EXPECT_EQ(strip->tabAt(1), first);

        model->updateList("renamed", *made);
        model->updatePinboard(Qt::green, *made);
        Platform::drainMainQueue();
        EXPECT_EQ(strip->tabAt(3)->title(), "renamed");
        EXPECT_EQ(strip->tabAt(3)->iconType(), TabBarCellIconType::pinboard(Qt::green));
        EXPECT_EQ(strip->tabAt(1), first);
    });
}

// The selection passes to the pinboard after the deleted one. "4" moves from index 4 to 3, so the
// selected index stays 3 while the selected list changes to lists[4]; the test checks both, as the
// index alone would not show the change.
TEST_F(TabStripTest, DeletingTheSelectedPinboardHighlightsTheNewSelection)
{
    withStrip(4, [&] {
        strip->tabAt(3)->onSelect();
        ASSERT_EQ(selectedTab(), 3);
        model->deletePinboard(dynamic_cast<TolvanCore::Pinboard&>(*lists[3]), [](const auto&) {});
        Platform::drainMainQueue();
        EXPECT_THAT(tabNames(), ElementsAre(history().name(), "1", "2", "4"));
        EXPECT_EQ(selectedTab(), 3);
        EXPECT_EQ(model->selectedList.value(), lists[4]);
    });
}

// A drag within the strip. The destination is what the model is told and can differ from to, the
// index at which the tab ends up.
struct ReorderCase {
    const char* name;
    int from;
    int to;
    std::size_t destination;
    std::vector<QString> order; // pinboards behind the history
};

// The destination is a gap in the order before the move. Taking "1" from index 1 to index 3 means
// putting it before "4", which was at index 4, so the destination is 4. Going left, the places
// before the tab do not shift, and 3 to 1 gives 1.
const ReorderCase kReorderCases[] = {
    { "second_to_fourth", 1, 3, 4, { "2", "3", "1", "4" } },
    { "fourth_to_second", 3, 1, 1, { "3", "1", "2", "4" } },
};

class TabStripReorderTest
    : public TabStripTest
    , public testing::WithParamInterface<ReorderCase> { };

// The handler is given the indexes after the stack has already moved the tab, so the test must do
// the two steps in that order. Had the strip applied the reported move as well, the tab would have
// moved twice and the names would differ from the lists.
TEST_P(TabStripReorderTest, CommittedDragMovesTheListToTheDropIndex)
{
    const ReorderCase& row = GetParam();
    withStrip(4, [&] {
        // The stack has moved the tab already when it commits.
        strip->stackView().insertArrangedSubview(strip->tabAt(row.from), row.to);
        strip->stackView().onCommitMoving()(row.from, row.to);
        Platform::drainMainQueue();

        EXPECT_THAT(model->moves, ElementsAre(row.destination));
        std::vector<QString> expected { history().name() };
        expected.insert(expected.end(), row.order.begin(), row.order.end());
        EXPECT_EQ(listNames(), expected);
        EXPECT_EQ(tabNames(), expected);

        // The own change was skipped once; the next one is applied.
        model->updateList("renamed", *lists[4]);
        Platform::drainMainQueue();
        // In both rows pinboard "4" ends at index 4, so one index serves for either.
        expected[4] = "renamed";
        EXPECT_EQ(tabNames(), expected);
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, TabStripReorderTest, testing::ValuesIn(kReorderCases),
    [](const testing::TestParamInfo<ReorderCase>& row) { return std::string(row.param.name); });

// Lists whose changes the test reports itself, as the store would.
struct ScriptedLists {
    // Must be brought to the new order before a change is sent, because the collection reads it
    // live.
    std::vector<TolvanCore::SnippetList*> elements;
    Platform::CurrentValueSubject<TolvanCore::CollectionChange> changes { TolvanCore::CollectionChange::reload() };

    // The three functions capture this object, so it must outlive the collection and stay at the
    // same address.
    std::shared_ptr<TolvanCore::AnyObservableCollection<TolvanCore::SnippetList*>> collection()
    {
        return std::make_shared<TolvanCore::AnyObservableCollection<TolvanCore::SnippetList*>>(
            [this] { return static_cast<std::int64_t>(elements.size()); },
            [this](std::int64_t index) { return elements[static_cast<std::size_t>(index)]; },
            [this] { return changes.publisher(); });
    }
};

TEST_F(TabStripTest, OwnReorderSkipsItsChangeOnceAndAppliesTheNext)
{
    withStrip(3, [&] {
        ScriptedLists scripted { lists };
        // Set before the second strip is made, so that this strip starts out on the scripted
        // lists.
        model->setLists(scripted.collection());
        QWidget window;
        auto* own = new TabBar(model, defaults, &window);
        window.show();
        // The store reorders at once and reports it later.
        model->afterMove = [&] { scripted.elements = { lists[0], lists[2], lists[3], lists[1] }; };
        // The tabs now read history, "2", "3", "1". Applying the reported move from 1 to 3 again
        // would give history, "3", "1", "2", which the check on the names would catch.
        own->stackView().insertArrangedSubview(own->tabAt(1), 3);
        own->stackView().onCommitMoving()(1, 3);
        model->afterMove = nullptr;
        TolvanCore::CollectionChange::Changeset moved;
        moved.moves = { { 1, 3 } };
        scripted.changes.send(TolvanCore::CollectionChange(moved));
        std::vector<QString> names;
        for (int index = 0; index < own->tabCount(); ++index)
            names.push_back(own->tabAt(index)->title());
        EXPECT_THAT(names, ElementsAre(history().name(), "2", "3", "1"));

        TolvanCore::CollectionChange::Changeset inserted;
        // The history is added a second time merely to have a list with a known title. If the
        // strip were still skipping changes, the count would stay at four.
        scripted.elements.push_back(lists[0]);
        inserted.insertions = { 4 };
        scripted.changes.send(TolvanCore::CollectionChange(inserted));
        EXPECT_EQ(own->tabCount(), 5);
        EXPECT_EQ(own->tabAt(4)->title(), history().name());
    });
}

// Beginning a drag gives a picture of the tab and clears the tool tips, here seen on a tab that is
// not dragged. Cancelling takes the index the tab came from, puts it back there and tells the
// model of no move. An index without a tab gives no picture, so no drag starts.
TEST_F(TabStripTest, CancelledDragRestoresTheOrderAndTheToolTips)
{
    withStrip(2, [&] {
        const std::optional<QImage> image = strip->stackView().onBeginMoving()(1);
        ASSERT_TRUE(image);
        EXPECT_FALSE(image->isNull());
        EXPECT_TRUE(strip->tabAt(2)->toolTipText().isEmpty());
        strip->stackView().insertArrangedSubview(strip->tabAt(1), 2);
        strip->stackView().onCancelMoving()(1);
        EXPECT_THAT(tabNames(), ElementsAre(history().name(), "1", "2"));
        EXPECT_FALSE(strip->tabAt(2)->toolTipText().isEmpty());
        EXPECT_TRUE(model->moves.empty());
        EXPECT_FALSE(strip->stackView().onBeginMoving()(7));
    });
}

// A key that is not consumed must leave the selection alone, so in those rows expectedSelection
// equals selected.
struct KeyCase {
    const char* name;
    int selected;
    std::uint32_t nativeKey;
    Qt::KeyboardModifiers modifiers;
    bool consumed;
    int expectedSelection;
};

// There are three tabs, so going on from 2 wraps to 0 and going back from 0 wraps to 2. The
// modifiers must match exactly: Shift added to Control is enough to pass the key on.
const KeyCase kKeyCases[] = {
    { "next_from_the_first", 0, 35, Qt::ControlModifier, true, 1 },
    { "next_wraps_from_last_to_first", 2, 35, Qt::ControlModifier, true, 0 },
    { "previous_wraps_from_first_to_last", 0, 34, Qt::ControlModifier, true, 2 },
    { "previous_from_the_last", 2, 34, Qt::ControlModifier, true, 1 },
    { "other_modifiers_pass_the_key_on", 0, 35, Qt::ControlModifier | Qt::ShiftModifier, false, 0 },
    { "no_modifier_passes_the_key_on", 0, 35, Qt::NoModifier, false, 0 },
};

class TabStripKeyTest
    : public TabStripTest
    , public testing::WithParamInterface<KeyCase> { };

TEST_P(TabStripKeyTest, NavigationShortcutsMoveTheSelection)
{
    const KeyCase& row = GetParam();
    withStrip(2, [&] {
        strip->tabAt(row.selected)->onSelect();
        QKeyEvent key = keyPress(row.nativeKey, row.modifiers);
        EXPECT_EQ(strip->performKeyEquivalent(key), row.consumed);
        EXPECT_EQ(selectedTab(), row.expectedSelection);
        // The highlighted tab and the model's index are kept apart, so both are checked.
        EXPECT_EQ(model->selectedIndex(), row.expectedSelection);
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, TabStripKeyTest, testing::ValuesIn(kKeyCases),
    [](const testing::TestParamInfo<KeyCase>& row) { return std::string(row.param.name); });

TEST_F(TabStripTest, NavigationKeysReachTheStripFromAnyWidgetOfItsWindow)
{
    withStrip(2, [&] {
        QWidget* window = strip->window();
        auto* field = new QWidget(window);
        QKeyEvent key = keyPress(kNativeRightBracket, Qt::ControlModifier);
        // The key is sent to a plain widget beside the strip and not to performKeyEquivalent, so
        // the strip has to pick it up from its window.
        QApplication::sendEvent(field, &key);
        EXPECT_EQ(selectedTab(), 1);
    });
}

TEST_F(TabStripTest, ToolTipCountsTheItemsWhenAHoverAsks)
{
    withStrip(1, [&] {
        TabBarCell* tab = strip->tabAt(1);
        EXPECT_TRUE(tab->toolTipText().startsWith("0 items (")) << tab->toolTipText().toStdString();
        // Items come and go without the tab being made again.
        for (const char* content : { "one", "two" })
            text(content)->addToList(*lists[1]);
        ASSERT_TRUE(view().save());
        Platform::drainMainQueue();
        // The same tab object is still there, so a count fixed when the tab was made would still
        // say 0.
        ASSERT_EQ(strip->tabAt(1), tab);

        QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), tab->mapToGlobal(QPoint(2, 2)));
        // Asking for the tool tip is what brings the text up to date, so toolTip() is read after
        // the event.
        QApplication::sendEvent(tab, &hover);
        EXPECT_EQ(tab->toolTip(), "2 items (Ctrl+[, Ctrl+] to navigate)");
    });
}

TEST_F(TabStripTest, ShortcutChangesRebuildTheToolTips)
{
    withStrip(1, [&] {
        const QString before = strip->tabAt(1)->toolTipText();
        EXPECT_TRUE(before.startsWith("0 items (")) << before.toStdString();
        EXPECT_TRUE(before.endsWith(" to navigate)")) << before.toStdString();

        Settings::write(*defaults, Settings::showNextPinboard(),
            TolvanShortcut::Shortcut(Settings::kKeyCodeRightBracket,
                TolvanShortcut::ModifierFlags::kCommand | TolvanShortcut::ModifierFlags::kShift));
        Platform::drainMainQueue();
        EXPECT_NE(strip->tabAt(1)->toolTipText(), before);
        EXPECT_FALSE(strip->tabAt(1)->toolTipText().isEmpty());

        // The text names both shortcuts, so with one of them missing it is left out altogether,
        // even though the other is still set.
        Settings::write(*defaults, Settings::showPreviousPinboard(), std::nullopt);
        Platform::drainMainQueue();
        EXPECT_TRUE(strip->tabAt(0)->toolTipText().isEmpty());
        EXPECT_TRUE(strip->tabAt(1)->toolTipText().isEmpty());
        // Without the shortcut the key is no longer taken.
        QKeyEvent key = keyPress(kNativeLeftBracket, Qt::ControlModifier);
        EXPECT_FALSE(strip->performKeyEquivalent(key));
    });
}

TEST_F(TabStripTest, DroppedItemsMoveIntoTheTabsListAndUnknownOnesMoveNothing)
{
    withStrip(2, [&] {
        TolvanCore::ItemRepository& repository = model->itemRepository();
        auto* first = dynamic_cast<TolvanCore::Pinboard*>(lists[1]);
        auto* second = dynamic_cast<TolvanCore::Pinboard*>(lists[2]);
        TolvanCore::TextSnippet* item = repository.createTextItem("dropped", *first);
        TolvanCore::TextSnippet* older = repository.createTextItem("older", history());
        ASSERT_TRUE(item && older);
        Platform::drainMainQueue();
        const QString uri = item->objectID().uriRepresentation().toString();

        // An identifier that leads to no item is passed over. In the next drop it stands before a
        // known one and must not keep that one from moving.
        strip->tabAt(2)->onPerformDragOperation({ "x-tolvan://nowhere/TextSnippet/p99" });
        EXPECT_TRUE(second->isEmpty());

        // Onto another pinboard: taken off the one it was on.
        strip->tabAt(2)->onPerformDragOperation({ "x-tolvan://nowhere/TextSnippet/p99", uri });
        Platform::drainMainQueue();
        EXPECT_EQ(second->itemCount(), 1u);
        // The item was moved, not copied.
        EXPECT_TRUE(first->isEmpty());

        // Onto the history: its newest item.
        strip->tabAt(0)->onPerformDragOperation({ uri });
        Platform::drainMainQueue();
        const auto items = repository.items(history());
        ASSERT_EQ(items->numberOfElements(), 2);
        // "older" was in the history before, so index 0 shows that the dropped item goes ahead of
        // what is there.
        EXPECT_EQ(items->elementAtIndex(0), item);
    });
}

TEST_F(TabStripTest, RenameRequestScrollsToTheTabAndStartsEditingIt)
{
    withStrip(12, [&] {
        // Too narrow for thirteen tabs, so the last one starts out of sight.
        strip->setGeometry(0, 0, 300, 60);
        QWidget* field = new QLineEdit(strip->window());
        // Another field holds the focus first, so the strip has to take it away for the typing to
        // reach the tab.
        field->setFocus();
        model->beginEditingListSubject.send(lists[12]);
        TabBarCell* tab = strip->tabAt(12);
        // Editing need not start at once, so the loop runs until it does, for two seconds at most.
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return tab->isEditing(); }, std::chrono::seconds(2)));
        EXPECT_FALSE(field->hasFocus());
        EXPECT_TRUE(tab->label().textField().hasFocus());
        // The tab is in sight.
        const int offset = strip->scrollView().contentOffset();
        EXPECT_GT(offset, 0);
        // Subtracting the offset turns the tab's right edge from a position in the content into
        // one in the visible part.
        EXPECT_LE(tab->geometry().right() - offset, strip->scrollView().width());
    });
}

// Collapsing hides the highlight without losing the selection: the history's tab has no background
// while collapsed and gets it back on expanding, with no new selection made. The scroll position
// also returns to the start.
TEST_F(TabStripTest, CollapsedStripShowsIconsOnlyWithoutSelectionOrMenus)
{
    withStrip(2, [&] {
        const int expandedWidth = strip->sizeHint().width();
        strip->setCollapsed(true);
        for (int index = 0; index < strip->tabCount(); ++index) {
            TabBarCell* tab = strip->tabAt(index);
            EXPECT_TRUE(tab->isCollapsed());
            EXPECT_FALSE(tab->labelTrailingConstraint()->isActive());
            EXPECT_EQ(tab->menuForEvent(), nullptr);
        }
        EXPECT_FALSE(strip->tabAt(0)->backgroundColor().has_value());
        EXPECT_LT(strip->sizeHint().width(), expandedWidth);
        EXPECT_EQ(strip->scrollView().contentOffset(), 0);

        strip->setCollapsed(false);
        EXPECT_TRUE(strip->tabAt(1)->labelTrailingConstraint()->isActive());
        EXPECT_TRUE(strip->tabAt(0)->backgroundColor().has_value());
        // The caller receives a menu of its own and deletes it; a collapsed tab gives nullptr
        // instead.
        std::unique_ptr<QMenu> menu(strip->tabAt(1)->menuForEvent());
        EXPECT_NE(dynamic_cast<TabBarCellMenu*>(menu.get()), nullptr);
    });
}

} // namespace
} // namespace Tolvan
