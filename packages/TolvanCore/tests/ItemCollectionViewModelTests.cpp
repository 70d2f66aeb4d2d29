/*
 * Runs the view model against a real store and checks what its commands leave behind: list
 * membership, order, saved state, clipboard writes and calls to the router. Tests set up items and
 * save them first, then make a model for a history, pinboard or search context and call it.
 * Because the setup is already saved, a later check that the view has no changes shows that the
 * command saved its own work. The history manager is supplied through dependency injection and
 * writes to the clipboard that the fixture holds, so copies can be inspected there. Tables drive
 * the delete, unpin and editability rules.
 */
#include <TolvanCore/ItemCollectionViewModel.h>

#include <TolvanCore/ColorSnippet.h>
#include <TolvanCore/FileSnippet.h>
#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/PasteboardHistoryManager.h>

#include "ModelTestSupport.h"
#include "RepositoryTestStore.h"

#include <FakeWorkspace.h>
#include <InMemoryPasteboard.h>

#include <Platform/PassthroughSubject.h>
#include <Platform/UserDefaultsImpl.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace TolvanCore {
namespace {

using RepositoryTesting::RowName;

using testing::ElementsAre;
using testing::IsEmpty;

// Stands in for the user interface and keeps the address of each item it is asked to edit, in call
// order, so a test can check identity. It owns none of them.
class RecordingRouter final : public ItemCollectionViewModelRouter {
public:
    void editItem(Snippet& item) override { edited.push_back(&item); }
    std::vector<Snippet*> edited;
};

// A real store, with the one history and a history manager writing to a
// clipboard in memory.
class ItemCollectionViewModelTest : public RepositoryTesting::RepositoryTest {
protected:
    // Runs the body inside the store with the history manager already registered, so a view model
    // made in the body can find it. Models and items must not be used after the body returns.
    template<typename Body>
    void withViewModelStore(Body&& body)
    {
        withStore([&] {
            auto manager = std::make_shared<PasteboardHistoryManager>(std::make_shared<Platform::UserDefaultsImpl>(),
                clipboard, std::make_shared<Platform::FakeWorkspace>());
            // The lambda holds the shared pointer, so each lookup gets this same manager rather
            // than a new one, and all writes end up on the fixture's clipboard.
            TolvanDI::DI::mock(TolvanCore::pasteboardHistoryManager, [manager] { return manager; });
            body();
        });
    }

    // Makes a new model on each call, sharing the fixture's router. Called as a temporary, the
    // model lives until the end of that statement, which is enough for a single command.
    std::unique_ptr<ItemCollectionViewModel> viewModel(const ItemCollectionContext& context)
    {
        return std::make_unique<ItemCollectionViewModel>(context, router);
    }

    // Shared between the manager and the test, so the write count and items read here are those
    // the manager produced.
    std::shared_ptr<Platform::InMemoryPasteboard> clipboard = std::make_shared<Platform::InMemoryPasteboard>();
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>();
};

// -- delete and unpin --

enum class Shown { history, pinboard, search };
// Selects the call under test: remove goes through deleteItems and unpin through unpinItems, each
// with the one item.
enum class Action { remove, unpin };

// One starting membership, one command and the expected outcome. The flags inHistory and
// onPinboard are compared only when stored is true; in rows that delete the item they are just
// filled with false.
struct MembershipCase {
    const char* name;
    Shown shown;
    Action action;
    bool startsInHistory;
    bool startsOnPinboard;
    // Afterwards:
    bool stored;
    bool inHistory;
    bool onPinboard;
};

// Deleting takes the item off the shown list and erases it once no list is left; in a search,
// which has no list, it is erased outright. Unpinning takes it off its pinboard whichever list is
// shown, with the same rule for an item left without a list. For example, an item on both lists
// survives a delete in the history and stays pinned, but does not survive a delete in a search.
const MembershipCase kMembershipCases[] = {
    // name, shown, action, starts in history, starts on pinboard, stored, in history, on pinboard
    { "delete_in_history_of_unpinned_item_deletes_it", Shown::history, Action::remove, true, false, false, false, false },
    { "delete_in_history_of_pinned_item_keeps_it_pinned", Shown::history, Action::remove, true, true, true, false, true },
    { "delete_in_pinboard_of_item_also_in_history_keeps_it_in_history", Shown::pinboard, Action::remove, true, true,
        true, true, false },
    { "delete_in_pinboard_of_item_only_pinned_deletes_it", Shown::pinboard, Action::remove, false, true, false, false,
        false },
    { "delete_in_search_deletes_even_a_pinned_item", Shown::search, Action::remove, true, true, false, false, false },
    { "unpin_of_item_only_pinned_deletes_it", Shown::history, Action::unpin, false, true, false, false, false },
    { "unpin_of_item_also_in_history_keeps_it_there", Shown::pinboard, Action::unpin, true, true, true, true, false },
    { "unpin_of_item_without_pinboard_changes_nothing", Shown::history, Action::unpin, true, false, true, true, false },
};

class ItemMembershipTest
    : public ItemCollectionViewModelTest
    , public testing::WithParamInterface<MembershipCase> { };

TEST_P(ItemMembershipTest, ChangesTheListsAndSaves)
{
    const MembershipCase& row = GetParam();
    withViewModelStore([&] {
        Pinboard* board = pinboard("board");
        TextSnippet* item = text("item");
        // Sits on both lists and is never passed to the model, so a command that clears a whole
        // list or deletes too much is caught at the end.
        TextSnippet* bystander = text("bystander");
        bystander->addToList(history());
        bystander->addToList(*board);
        if (row.startsInHistory)
            item->addToList(history());
        if (row.startsOnPinboard)
            item->addToList(*board);
        // Must come before the command, or the later check for unsaved changes could not tell the
        // setup from the model's work. A failed assertion leaves only this lambda, not the whole
        // test function.
        ASSERT_TRUE(saveIfNeeded(view()));
        const std::size_t storedBefore = storedCount("Snippet");

        // No term is sent: in the search rows the item is handed to the model directly, so no
        // search has to find it.
        Platform::PassthroughSubject<QString> terms;
        const ItemCollectionContext context = row.shown == Shown::history ? ItemCollectionContext::history(history())
            : row.shown == Shown::pinboard                                 ? ItemCollectionContext::pinboard(*board)
                                                                           : ItemCollectionContext::search(terms.publisher());
        auto model = viewModel(context);
        if (row.action == Action::remove)
            model->deleteItems({ item });
        else
            model->unpinItems({ item });

        EXPECT_FALSE(view().hasChanges()) << "every change is saved at once";
        EXPECT_EQ(isStored(item), row.stored);
        // The total must fall by exactly one when the row deletes the item and stay the same
        // otherwise, so a second deletion or a stray copy would show up.
        EXPECT_EQ(storedCount("Snippet"), storedBefore - (row.stored ? 0 : 1));
        // Membership is read only from an item that still exists in the store.
        if (row.stored) {
            EXPECT_EQ(isOn(item, history()), row.inHistory);
            EXPECT_EQ(isOn(item, *board), row.onPinboard);
        }
        EXPECT_TRUE(isOn(bystander, history()) && isOn(bystander, *board)) << "other items stay as they were";
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, ItemMembershipTest, testing::ValuesIn(kMembershipCases),
    RowName());

// The model shows the history here, so it cannot take the pinboard from its context; it has to use
// the one each item is on.
TEST_F(ItemCollectionViewModelTest, UnpinningTakesEachItemOffOnlyItsOwnPinboard)
{
    withViewModelStore([&] {
        Pinboard* first = pinboard("first");
        Pinboard* second = pinboard("second");
        TextSnippet* a = text("a");
        TextSnippet* b = text("b");
        a->addToList(*first);
        a->addToList(history());
        b->addToList(*second);
        b->addToList(history());
        ASSERT_TRUE(saveIfNeeded(view()));

        auto model = viewModel(ItemCollectionContext::history(history()));
        model->unpinItems({ a, b });
        EXPECT_EQ(a->pinboard(), nullptr);
        EXPECT_EQ(b->pinboard(), nullptr);
        // Both items stay stored because the history still holds them. The order is left open
        // since the test sets no timestamps.
        EXPECT_THAT(itemsOf(history()), testing::UnorderedElementsAre(a, b));
        EXPECT_FALSE(view().hasChanges());
    });
}

// -- the list's items and the pinboards --

TEST_F(ItemCollectionViewModelTest, ItemsFollowTheContextAndAreKept)
{
    withViewModelStore([&] {
        TextSnippet* older = text("older");
        older->setTimestamp(secondsAgo(100));
        TextSnippet* newer = text("newer");
        newer->setTimestamp(secondsAgo(1));
        older->addToList(history());
        newer->addToList(history());
        ASSERT_TRUE(saveIfNeeded(view()));

        auto model = viewModel(ItemCollectionContext::history(history()));
        auto items = model->items();
        // Asking again returns the same collection, so callers can hold on to it and share its
        // changes.
        EXPECT_EQ(model->items(), items);
        EXPECT_THAT(std::vector<Snippet*>(items->begin(), items->end()), ElementsAre(newer, older));
    });
}

TEST_F(ItemCollectionViewModelTest, PinboardsListsEveryPinboardInListOrder)
{
    withViewModelStore([&] {
        Pinboard* first = pinboard("first");
        Pinboard* second = pinboard("second");
        // Display orders are the reverse of creation order, so the result second, first can only
        // come from sorting by them.
        second->setDisplayOrder(1);
        first->setDisplayOrder(2);
        ASSERT_TRUE(saveIfNeeded(view()));

        auto model = viewModel(ItemCollectionContext::history(history()));
        auto pinboards = model->pinboards();
        EXPECT_EQ(model->pinboards(), pinboards);
        EXPECT_THAT(std::vector<Pinboard*>(pinboards->begin(), pinboards->end()), ElementsAre(second, first));
    });
}

TEST_F(ItemCollectionViewModelTest, AddingToAPinboardAndToTheHistorySaves)
{
    withViewModelStore([&] {
        Pinboard* board = pinboard("board");
        TextSnippet* a = text("a");
        TextSnippet* b = text("b");
        // At 500 and 400 seconds these are both older than the item at 60, which would stay on top
        // if adding to the history kept the old timestamps.
        a->setTimestamp(secondsAgo(500));
        b->setTimestamp(secondsAgo(400));
        TextSnippet* older = text("older");
        older->setTimestamp(secondsAgo(60));
        older->addToList(history());
        ASSERT_TRUE(saveIfNeeded(view()));

        auto model = viewModel(ItemCollectionContext::pinboard(*board));
        model->addItemsToList({ a, b }, *board);
        // Only membership matters at this point; the order within the pinboard is not part of the
        // check.
        EXPECT_THAT(itemsOf(*board), testing::UnorderedElementsAre(a, b));
        EXPECT_FALSE(view().hasChanges());

        // The given order wins over age: a was older than b, yet ends up above it, and both pass
        // the item that was already there.
        model->addItemsToList({ a, b }, history());
        EXPECT_THAT(itemsOf(history()), ElementsAre(a, b, older)) << "stamped now, the first given newest";
        EXPECT_FALSE(view().hasChanges());
    });
}

// -- moving --

TEST_F(ItemCollectionViewModelTest, MovingInAPinboardReordersIt)
{
    withViewModelStore([&] {
        Pinboard* board = pinboard("board");
        std::vector<TextSnippet*> items { text("0"), text("1"), text("2"), text("3") };
        // Positions match the vector's indexes and the items' texts, which makes the result of the
        // move easy to read.
        for (std::size_t position = 0; position < items.size(); ++position) {
            items[position]->addToList(*board);
            items[position]->setDisplayOrderInPinboard(static_cast<qint64>(position));
        }
        ASSERT_TRUE(saveIfNeeded(view()));

        auto model = viewModel(ItemCollectionContext::pinboard(*board));
        // Before the item at 4 (the end), counted before the move.
        model->moveItems({ items[1] }, 4);
        // Item 1 is lifted out of 0, 1, 2, 3, leaving 0, 2, 3. The target 4 was counted with it
        // still in place, so it now means the end, giving 0, 2, 3, 1.
        EXPECT_THAT(itemsOf(*board), ElementsAre(items[0], items[2], items[3], items[1]));
        EXPECT_FALSE(view().hasChanges());
    });
}

TEST_F(ItemCollectionViewModelTest, MovingOutsideAPinboardChangesNothing)
{
    withViewModelStore([&] {
        Pinboard* board = pinboard("board");
        TextSnippet* a = text("a");
        TextSnippet* b = text("b");
        // Both items are on the pinboard as well, so the move would be possible there: taking a to
        // 2 would give b, a. The order a, b shows that the model went by its context instead.
        for (TextSnippet* item : { a, b }) {
            item->addToList(*board);
            item->addToList(history());
        }
        a->setDisplayOrderInPinboard(0);
        b->setDisplayOrderInPinboard(1);
        ASSERT_TRUE(saveIfNeeded(view()));

        Platform::PassthroughSubject<QString> terms;
        // Both kinds of context without a pinboard are tried in turn, each with its own model,
        // against the same saved order.
        for (const ItemCollectionContext& context :
            { ItemCollectionContext::history(history()), ItemCollectionContext::search(terms.publisher()) }) {
            viewModel(context)->moveItems({ a }, 2);
            EXPECT_THAT(itemsOf(*board), ElementsAre(a, b));
            EXPECT_FALSE(view().hasChanges());
        }
    });
}

// -- editing --

struct EditCase {
    const char* name;
    // A function rather than a finished item, because the table is built before a test has opened
    // a store; the test passes in its own context.
    std::function<Snippet*(Platform::ManagedObjectContext&)> make;
    bool editable;
};

// Builds a pasteboard item with a single representation, the bytes stored under the given type.
PasteboardItem typed(const QByteArray& bytes, const char* type)
{
    PasteboardItem item;
    item.setData(bytes, QString::fromUtf8(type));
    return item;
}

// Only the text row expects true. The colour is also made from plain text data, so the answer has
// to depend on the kind of item made and not on the pasteboard type it came from.
const EditCase kEditCases[] = {
    { "text", [](auto& context) -> Snippet* { return TextSnippet::make(QStringLiteral("words"), context); }, true },
    { "link",
        [](auto& context) -> Snippet* {
            return LinkSnippet::make({ typed("https://example.org/", "public.url") }, context);
        },
        false },
    { "colour",
        [](auto& context) -> Snippet* { return ColorSnippet::make({ typed("#a1b2c3", "public.utf8-plain-text") }, context); },
        false },
    { "image",
        [](auto& context) -> Snippet* {
            return ImageSnippet::make({ ModelTesting::imageItem(ModelTesting::solidImage(4, 4, Qt::red)) }, context);
        },
        false },
    { "file",
        [](auto& context) -> Snippet* {
            return FileSnippet::make({ ModelTesting::fileItem(QStringLiteral("/tmp/report.txt")) }, context);
        },
        false },
};

class ItemEditTest
    : public ItemCollectionViewModelTest
    , public testing::WithParamInterface<EditCase> { };

TEST_P(ItemEditTest, OnlyTextItemsCanBeEdited)
{
    withViewModelStore([&] {
        Snippet* item = GetParam().make(view());
        // Stops the row here if the item could not be made, since the next line dereferences it.
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(viewModel(ItemCollectionContext::history(history()))->canEditItem(*item), GetParam().editable);
    });
}

INSTANTIATE_TEST_SUITE_P(Kinds, ItemEditTest, testing::ValuesIn(kEditCases),
    RowName());

TEST_F(ItemCollectionViewModelTest, EditingAsksTheRouter)
{
    withViewModelStore([&] {
        TextSnippet* item = text("edit me");
        viewModel(ItemCollectionContext::history(history()))->editItem(*item);
        // The model changes nothing itself; it passes on the same item, exactly once.
        EXPECT_THAT(router->edited, ElementsAre(item));
    });
}

// -- copying --

TEST_F(ItemCollectionViewModelTest, CopyingNothingWritesNothing)
{
    withViewModelStore([&] {
        // An empty selection counts as not copied, so the result is false, and the clipboard keeps
        // what it had because no write takes place.
        EXPECT_FALSE(viewModel(ItemCollectionContext::history(history()))->copyItems({}, {}));
        EXPECT_EQ(clipboard->writeCount(), 0);
    });
}

TEST_F(ItemCollectionViewModelTest, CopyingWritesTheItemsAndMovesThemToTheTopInTheGivenOrder)
{
    withViewModelStore([&] {
        TextSnippet* a = text("alpha");
        TextSnippet* b = text("beta");
        TextSnippet* newest = text("newest");
        // Both items to be copied start below the newest one, with b above a.
        a->setTimestamp(secondsAgo(300));
        b->setTimestamp(secondsAgo(200));
        newest->setTimestamp(secondsAgo(1));
        for (TextSnippet* item : { a, b, newest })
            item->addToList(history());
        ASSERT_TRUE(saveIfNeeded(view()));

        EXPECT_TRUE(viewModel(ItemCollectionContext::history(history()))->copyItems({ b, a }, { RestoreOption::textAsPlainText }));
        // Two items go out in one write; writing them one by one would count 2.
        EXPECT_EQ(clipboard->writeCount(), 1);
        EXPECT_FALSE(clipboard->items().empty());
        // The selection was given as b, a and lands on top in that order, pushing down the item
        // that was newest before.
        EXPECT_THAT(itemsOf(history()), ElementsAre(b, a, newest));
    });
}

TEST_F(ItemCollectionViewModelTest, ACopyThatDoesNotReachTheClipboardIsReportedAsFailed)
{
    withViewModelStore([&] {
        // An item whose content record is gone has nothing to write.
        TextSnippet* hollow = text("hollow");
        // The item itself stays stored and in the history, so the failure can only come from its
        // missing content.
        hollow->setData(nullptr);
        hollow->addToList(history());
        ASSERT_TRUE(saveIfNeeded(view()));

        EXPECT_FALSE(viewModel(ItemCollectionContext::history(history()))->copyItems({ hollow }, {}));
        // The failure is noticed before the clipboard is touched, so a useless copy does not wipe
        // its contents.
        EXPECT_EQ(clipboard->writeCount(), 0);
    });
}

// -- change forwarding --

class ObservedItemCollectionViewModel final : public ItemCollectionViewModel {
public:
    // Plays the part of a subclass outside the library: it hooks into the item changes from its
    // own constructor, once the base is complete.
    ObservedItemCollectionViewModel(ItemCollectionContext context, std::shared_ptr<ItemCollectionViewModelRouter> router)
        : ItemCollectionViewModel(std::move(context), std::move(router))
    {
        // The first call arrives during this line. The counter already holds 0 then, since default
        // member values are set before the constructor body runs. The callback captures this, so
        // the object must not be moved.
        forwardItemChanges([this] { ++willChangeCount; });
    }
    int willChangeCount = 0;
};

TEST_F(ItemCollectionViewModelTest, AnExtensionCanHearOfEveryChangeOfTheItems)
{
    withViewModelStore([&] {
        ObservedItemCollectionViewModel model(ItemCollectionContext::history(history()), router);
        EXPECT_EQ(model.willChangeCount, 1) << "the first reload";
        // Adding the item and saving together must bring exactly one further call, taking the
        // count from 1 to 2.
        text("new")->addToList(history());
        ASSERT_TRUE(saveIfNeeded(view()));
        EXPECT_EQ(model.willChangeCount, 2);
    });
}

} // namespace
} // namespace TolvanCore
