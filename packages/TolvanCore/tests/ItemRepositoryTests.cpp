/*
 * Runs the item repository against a store and checks how items are placed on the history and on
 * pinboards, moved, reordered, removed, deleted, edited, created and looked up by URI. A test body
 * runs inside withStore, builds items with the fixture's helpers, calls the repository, and then
 * reads three things: the order of a list, whether view() still has unsaved changes, and how many
 * records are stored. Adding to the history leaves the save to the caller, while moving, removing,
 * editing and creating save by themselves. Setup therefore often ends with saveIfNeeded, so that
 * later checks start from a stored state.
 */
#include <TolvanCore/ItemRepository.h>

#include <TolvanCore/SnippetData.h>

#include "CapturingLogSink.h"
#include "ModelTestSupport.h"
#include "RepositoryTestStore.h"

#include <Platform/ObjectID.h>

#include <gmock/gmock.h>

namespace TolvanCore {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// Googletest builds a new fixture, and with it a new repository, for each test, so nothing carries
// over from one test to the next. The parameterised reorder suite derives from this class to reuse
// the same helpers.
class ItemRepositoryTest : public RepositoryTesting::RepositoryTest {
protected:
    // Reads the stored positions in the order of the items passed in. Callers pass the result of
    // itemsOf, so comparing with 0, 1, 2 and so on proves both that the list is sorted by these
    // numbers and that they have no gaps or duplicates.
    std::vector<qint64> positionsOf(const std::vector<Snippet*>& items)
    {
        std::vector<qint64> positions;
        for (Snippet* item : items)
            positions.push_back(item->displayOrderInPinboard());
        return positions;
    }

    ItemRepository repository;
};

TEST_F(ItemRepositoryTest, AddingToTheHistoryStampsInTheGivenOrderAboveOlderItemsWithoutSaving)
{
    withStore([&] {
        TextSnippet* older = text("older");
        // Dated a minute back, so that the stamps given below are clearly later and the new items
        // must come out above this one.
        older->setTimestamp(secondsAgo(60));
        older->addToList(history());
        // A failed ASSERT returns from the lambda only, so the rest of this body is skipped.
        ASSERT_TRUE(saveIfNeeded(view()));
        TextSnippet* a = text("a");
        TextSnippet* b = text("b");
        TextSnippet* c = text("c");

        repository.addItemsToHistory({ a, b, c }, history());
        // The first item given ends on top here. On a pinboard the same call order ends with the
        // last item on top, so the two add methods can't be swapped without reversing the list.
        EXPECT_THAT(itemsOf(history()), ElementsAre(a, b, c, older));
        EXPECT_TRUE(view().hasChanges()) << "the caller saves";

        // Already there: a new time, on top, listed once.
        repository.addItemsToHistory({ older }, history());
        EXPECT_THAT(itemsOf(history()), ElementsAre(older, a, b, c));
        // Four and not five: the item was moved up from the bottom, not entered a second time.
        EXPECT_EQ(history().itemCount(), 4u);
    });
}

// An item whose save was rolled back is detached: the repository answers
// null, as for content it cannot make, and logs which change was lost.
TEST_F(ItemRepositoryTest, AnItemWhoseSaveFailsIsNotHandedOut)
{
    withStore([&] {
        // Must come before the create call: the item is built normally, and it is the save at the
        // end of createTextItem that the store then refuses.
        refuseInserts("Snippet");
        Platform::CapturingLogSink sink;

        EXPECT_EQ(repository.createTextItem(QStringLiteral("lost"), history()), nullptr);

        // The failed insert must not stay pending, or the next save of the same context would try
        // to write the lost item again.
        EXPECT_FALSE(view().hasChanges());
        EXPECT_EQ(storedCount("Snippet"), 0u);
        const auto entries = sink.entries();
        // Searches all entries, because others may be logged as well, and compares only the start
        // of the message, so that whatever detail follows the store error does not matter.
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const auto& entry) {
            return entry.category == "ItemRepository"
                && entry.message.starts_with("Adding a new item was not saved and is undone: object store error");
        }));
    });
}

TEST_F(ItemRepositoryTest, AddingToAPinboardPutsTheNewItemsFirstInReverseAndRenumbers)
{
    withStore([&] {
        Pinboard* board = pinboard("board");
        TextSnippet* p = text("p");
        TextSnippet* q = text("q");
        // Given as q, p to get p, q, because the last item given lands at the front.
        repository.addItemsToPinboard({ q, p }, *board);
        ASSERT_THAT(itemsOf(*board), ElementsAre(p, q));
        TextSnippet* a = text("a");
        TextSnippet* b = text("b");
        TextSnippet* c = text("c");

        // The three go in front one after another: a takes the front, b goes above a, and c above
        // b. That leaves c, b, a at 0 to 2 and pushes p and q from 0 and 1 to 3 and 4.
        repository.addItemsToPinboard({ a, b, c }, *board);
        const auto items = itemsOf(*board);
        EXPECT_THAT(items, ElementsAre(c, b, a, p, q));
        EXPECT_THAT(positionsOf(items), ElementsAre(0, 1, 2, 3, 4));

        // An item already on the pinboard keeps its place.
        repository.addItemsToPinboard({ a }, *board);
        EXPECT_THAT(itemsOf(*board), ElementsAre(c, b, a, p, q));
    });
}

TEST_F(ItemRepositoryTest, MovingToAnotherPinboardTakesTheItemOffTheFirstAndKeepsItInTheHistory)
{
    withStore([&] {
        Pinboard* first = pinboard("first");
        Pinboard* second = pinboard("second");
        TextSnippet* item = text("item");
        TextSnippet* stays = text("stays");
        repository.addItemsToHistory({ item }, history());
        // The list reads item, stays after this call. The second item remains behind to show that
        // the move touches just the one it was given.
        repository.addItemsToPinboard({ stays, item }, *first);

        repository.moveItems({ item }, *second);

        // An item names a single pinboard, so arriving on the second one means leaving the first.
        // Its place in the history is independent of that and has to survive.
        EXPECT_EQ(item->pinboard(), second);
        EXPECT_THAT(itemsOf(*first), ElementsAre(stays));
        EXPECT_THAT(itemsOf(history()), ElementsAre(item));
        EXPECT_FALSE(view().hasChanges()) << "moveItems saves";
        // Still the two items made above: the move neither copied the item nor deleted it while it
        // changed pinboards.
        EXPECT_EQ(storedCount("TextSnippet"), 2u);
    });
}

// One reorder of a pinboard whose items are numbered 0 to 6 by their starting place. The order of
// the numbers in moved is not the order they end up in: they keep the order they had on the
// pinboard.
struct ReorderCase {
    const char* name;
    std::vector<int> moved; // indices into the pinboard's seven items; -1: an item on no pinboard
    // The gap to insert into, counted while the moved items are still in place: 0 is before the
    // first item and 7 is behind the last. Counting after their removal would make 7 too large as
    // soon as one item is moved.
    std::size_t destination;
    // Starting numbers of the items, in the order they should have afterwards. An item on no
    // pinboard never appears here.
    std::vector<int> expected;
};

// Joins the repository fixture with the table row, so a parameterised body can use both the store
// helpers and GetParam().
class ItemRepositoryReorderTest : public ItemRepositoryTest, public testing::WithParamInterface<ReorderCase> {};

TEST_P(ItemRepositoryReorderTest, KeepsTheMovedItemsInTheirListOrderAndRenumbersWithoutGaps)
{
    withStore([&] {
        Pinboard* board = pinboard("board");
        std::vector<Snippet*> items;
        for (int i = 0; i < 7; ++i)
            items.push_back(text(QString::number(i)));
        // Passed back to front, since adding puts the last item given first. This way items[i]
        // starts at position i, and the indices in the table can be used directly.
        repository.addItemsToPinboard(std::vector<Snippet*>(items.rbegin(), items.rend()), *board);
        // The table is meaningless if the start order differs, so the body stops here instead of
        // reporting a wrong reorder.
        ASSERT_THAT(itemsOf(*board), ElementsAreArray(items));
        ASSERT_TRUE(saveIfNeeded(view()));
        TextSnippet* stranger = text("stranger");

        std::vector<Snippet*> moved;
        // A negative index has to be caught before the cast: turned into size_t, -1 would be a
        // huge subscript far outside the vector.
        for (int index : GetParam().moved)
            moved.push_back(index < 0 ? stranger : items[static_cast<std::size_t>(index)]);
        repository.moveItemsInPinboard(moved, GetParam().destination, *board);

        std::vector<Snippet*> expected;
        for (int index : GetParam().expected)
            expected.push_back(items[static_cast<std::size_t>(index)]);
        const auto reordered = itemsOf(*board);
        EXPECT_THAT(reordered, ElementsAreArray(expected));
        // The moved items and those they passed are all renumbered, so the positions are again
        // exactly 0 to 6, even for the row that moves nothing.
        EXPECT_THAT(positionsOf(reordered), ElementsAre(0, 1, 2, 3, 4, 5, 6));
        // Ignored means left alone: the stranger is not pulled onto the pinboard merely because it
        // was in the list of items to move.
        EXPECT_EQ(stranger->pinboard(), nullptr);
        EXPECT_FALSE(view().hasChanges());
    });
}

// In the first row 5 and 1 go to the front as 1, 5, because 1 stood before 5. In the second,
// taking out 0 and 2 leaves 1, 3, 4, 5, 6, and the two follow behind. Moving 3 to offset 3 puts it
// into the gap directly before itself, so nothing changes. In the last row the stranger is dropped
// and 4 goes between 0 and 1.
const ReorderCase kReorders[] = {
    { "five_and_one_to_front", { 5, 1 }, 0, { 1, 5, 0, 2, 3, 4, 6 } },
    { "to_the_end", { 0, 2 }, 7, { 1, 3, 4, 5, 6, 0, 2 } },
    { "before_a_middle_item", { 6 }, 3, { 0, 1, 2, 6, 3, 4, 5 } },
    { "onto_its_own_place", { 3 }, 3, { 0, 1, 2, 3, 4, 5, 6 } },
    { "item_not_on_the_pinboard_ignored", { -1, 4 }, 1, { 0, 4, 1, 2, 3, 5, 6 } },
};

// The row name becomes part of the test name, so it must be unique in the table and made of
// letters, digits and underscores, which is what googletest accepts.
INSTANTIATE_TEST_SUITE_P(Cases, ItemRepositoryReorderTest, testing::ValuesIn(kReorders),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ItemRepositoryTest, RemovingFromAListDeletesOnlyTheItemsOnNoListAndSaves)
{
    withStore([&] {
        Pinboard* board = pinboard("board");
        TextSnippet* pinnedAndInHistory = text("both");
        TextSnippet* onlyPinned = text("pinned");
        repository.addItemsToHistory({ pinnedAndInHistory }, history());
        repository.addItemsToPinboard({ pinnedAndInHistory, onlyPinned }, *board);
        ASSERT_TRUE(saveIfNeeded(view()));

        // Both items lose this pinboard. The first is still in the history and is kept; the second
        // is then on no list and is deleted with the same save.
        repository.removeItems({ pinnedAndInHistory, onlyPinned }, *board);

        EXPECT_TRUE(itemsOf(*board).empty());
        EXPECT_THAT(itemsOf(history()), ElementsAre(pinnedAndInHistory));
        // After the save a deleted object may either still be marked as deleted or have lost its
        // context already. Either state is accepted.
        EXPECT_TRUE(onlyPinned->isDeleted() || !onlyPinned->managedObjectContext());
        EXPECT_FALSE(view().hasChanges());
        EXPECT_EQ(storedCount("TextSnippet"), 1u);

        // Out of the history, a pinned item lives on in its pinboard.
        TextSnippet* keep = text("keep");
        repository.addItemsToHistory({ keep }, history());
        repository.addItemsToPinboard({ keep }, *board);
        // The opposite direction of the removal above: here the pinboard is the list that keeps
        // the item alive.
        repository.removeItems({ keep }, history());
        EXPECT_THAT(itemsOf(*board), ElementsAre(keep));
        EXPECT_THAT(itemsOf(history()), ElementsAre(pinnedAndInHistory));
        // The item from the first half and this one: leaving the history deleted neither.
        EXPECT_EQ(storedCount("TextSnippet"), 2u);
    });
}

TEST_F(ItemRepositoryTest, DeletingRemovesItemsFromEveryListAndTheStore)
{
    withStore([&] {
        Pinboard* board = pinboard("board");
        TextSnippet* pinned = text("pinned");
        TextSnippet* other = text("other");
        repository.addItemsToHistory({ pinned, other }, history());
        repository.addItemsToPinboard({ pinned }, *board);
        ASSERT_TRUE(saveIfNeeded(view()));

        // Unlike removeItems, this does not look at whether another list still holds the item. It
        // goes from the history and the pinboard in one call.
        repository.deleteItems({ pinned });

        EXPECT_TRUE(itemsOf(*board).empty());
        EXPECT_THAT(itemsOf(history()), ElementsAre(other));
        EXPECT_EQ(storedCount("TextSnippet"), 1u);
        // A second delete of the same, now detached, item is skipped.
        repository.deleteItems({ pinned });
        // The count would also stay at 1 if the call had no effect at all, but it must not take
        // the other item or fail on the detached one.
        EXPECT_EQ(storedCount("TextSnippet"), 1u);
    });
}

TEST_F(ItemRepositoryTest, UpdatingATitleWritesOnlyAChangeAndAbsentClearsIt)
{
    withStore([&] {
        TextSnippet* item = text("item");
        item->setTitle(QStringLiteral("Title"));
        ASSERT_TRUE(saveIfNeeded(view()));
        int saves = 0;
        // Subscribed after the setup save, so the counter starts at 0 for the updates under test.
        // The subscription stays in a local to the end of the body and covers both of them.
        auto subscription = view().observeWillSave([&] { ++saves; });

        // The new title equals the stored one, so nothing is written and no save begins.
        repository.updateItem(*item, [](ItemRepository::ItemUpdate& update) { update.title = QStringLiteral("Title"); });
        EXPECT_EQ(saves, 0);

        repository.updateItem(*item, [](ItemRepository::ItemUpdate& update) {
            // The update arrives filled with the current title. A callback that leaves the field
            // alone therefore keeps the title, and an empty optional is a real request to clear
            // it.
            EXPECT_EQ(update.title, QStringLiteral("Title"));
            update.title = std::nullopt;
        });
        EXPECT_EQ(saves, 1);
        EXPECT_EQ(item->title(), std::nullopt);
        EXPECT_FALSE(view().hasChanges());
    });
}

TEST_F(ItemRepositoryTest, SettingPlainTextReplacesContentPreviewAndLengthOnly)
{
    withStore([&] {
        TextSnippet* item = text("short");
        item->setTitle(QStringLiteral("Kept"));
        repository.addItemsToHistory({ item }, history());
        ASSERT_TRUE(saveIfNeeded(view()));
        // Read before the edit, because the item is expected to keep this value although its text
        // changes.
        const QString checksum = item->checksum();
        // Longer than the 500 characters a preview holds, so that the cut is visible: the content
        // and the length must show 600, the preview 500.
        const QString edited = QString(600, u'x');

        // The callback receives handlers and not fields: calling one of them does the edit, and
        // editTextItem saves once the callback has run.
        repository.editTextItem(*item, [&](const ItemRepository::EditTextItemUpdate& update) {
            update.setPlainTextContentHandler(edited);
        });

        ASSERT_EQ(item->pasteboardItems().size(), 1u);
        EXPECT_EQ(item->pasteboardItems().front().string(), edited);
        ASSERT_TRUE(item->preview());
        EXPECT_EQ(item->preview()->string(), edited.left(500));
        // The remaining checks cover what a text edit must leave alone, such as the title and the
        // place in the history, next to the length, which has to follow the new text.
        EXPECT_TRUE(item->isPlainText());
        EXPECT_EQ(item->textLength(), 600);
        EXPECT_EQ(item->checksum(), checksum);
        EXPECT_EQ(item->title(), QStringLiteral("Kept"));
        EXPECT_THAT(itemsOf(history()), ElementsAre(item));
        EXPECT_FALSE(view().hasChanges());
        EXPECT_EQ(storedCount("SnippetData"), 1u) << "the former content record is deleted";
    });
}

TEST_F(ItemRepositoryTest, ConvertingWithoutPlainTextChangesNothingButStillSaves)
{
    withStore([&] {
        TextSnippet* textItem = text("text");
        // Content whose first item is an image: nothing to convert.
        ASSERT_TRUE(textItem->data()->setPasteboardItems({ ModelTesting::imageItem(ModelTesting::solidImage(2, 2, Qt::red)) }));
        ASSERT_TRUE(saveIfNeeded(view()));
        const auto before = textItem->data()->rawPasteboardItems();
        // Serves as a marker. The conversion itself has nothing to write, so this unsaved title is
        // what shows whether editTextItem still saves at the end.
        textItem->setTitle(QStringLiteral("pending"));

        repository.editTextItem(*textItem, [](const ItemRepository::EditTextItemUpdate& update) {
            update.converToPlainTextHandler();
        });

        EXPECT_EQ(textItem->data()->rawPasteboardItems(), before);
        EXPECT_FALSE(view().hasChanges()) << "the edit ends with a save";

        // With plain text, converting keeps just that text.
        PasteboardItem rich;
        // One item with two representations of the same text. Converting keeps the plain one and
        // drops the rich one, so asking for the RTF data afterwards gives nothing.
        rich.setData(QByteArrayLiteral("plain"), QStringLiteral("public.utf8-plain-text"));
        rich.setData(QByteArrayLiteral("{\\rtf1 plain}"), QStringLiteral("public.rtf"));
        ASSERT_TRUE(textItem->data()->setPasteboardItems({ rich }));
        repository.editTextItem(*textItem, [](const ItemRepository::EditTextItemUpdate& update) {
            update.converToPlainTextHandler();
        });
        ASSERT_EQ(textItem->pasteboardItems().size(), 1u);
        EXPECT_EQ(textItem->pasteboardItems().front().string(), QStringLiteral("plain"));
        EXPECT_EQ(textItem->pasteboardItems().front().data(QStringLiteral("public.rtf")), std::nullopt);
    });
}

TEST_F(ItemRepositoryTest, FindsOnlyExistingItemsByTheirUri)
{
    withStore([&] {
        TextSnippet* item = text("item");
        Pinboard* board = pinboard("board");
        ASSERT_TRUE(saveIfNeeded(view()));
        // Read after the save, when the item is in the store and can be found there.
        const QString uri = item->objectID().uriRepresentation().toString();

        EXPECT_EQ(repository.itemForURI(uri), item);
        // Four inputs that must give null and not fail: a null string, text that is no URI, a URI
        // of a store that is not there, and the valid URI of a stored object that is a pinboard
        // and not an item.
        EXPECT_EQ(repository.itemForURI(QString()), nullptr);
        EXPECT_EQ(repository.itemForURI(QStringLiteral("not a uri at all %%")), nullptr);
        EXPECT_EQ(repository.itemForURI(QStringLiteral("x-tolvan://nowhere/Snippet/p1")), nullptr);
        EXPECT_EQ(repository.itemForURI(board->objectID().uriRepresentation().toString()), nullptr);

        // The same URI found the item above, so the null afterwards comes from the deletion and
        // not from the form of the URI.
        repository.deleteItems({ item });
        EXPECT_EQ(repository.itemForURI(uri), nullptr);
    });
}

TEST_F(ItemRepositoryTest, AUserChangeIsUndoneAndTheUndoIsSavedAtOnce)
{
    withStore([&] {
        Pinboard* board = pinboard("board");
        TextSnippet* item = text("item");
        repository.addItemsToHistory({ item }, history());
        repository.addItemsToPinboard({ item }, *board);
        ASSERT_TRUE(saveIfNeeded(view()));
        // Work queued by the setup has to run before the undo stack is cleared. In the other order
        // it could still add an entry, and the undo below might take back the setup and not the
        // removal.
        Platform::drainMainQueue();
        undoManager().removeAllActions();

        action([&] { repository.removeItems({ item }, *board); });
        EXPECT_TRUE(itemsOf(*board).empty());
        // Checked first, since undoing with an empty stack would make the next expectation fail
        // for a misleading reason.
        ASSERT_TRUE(undoManager().canUndo());

        undoManager().undo();
        EXPECT_THAT(itemsOf(*board), ElementsAre(item));
        EXPECT_FALSE(view().hasChanges()) << "undo is saved at once";
    });
}

TEST_F(ItemRepositoryTest, CreatingPlacesTheBuiltItemOrTheStoredOneWithTheSameContent)
{
    withStore([&] {
        Pinboard* board = pinboard("board");
        TextSnippet* created = repository.createTextItem(QStringLiteral("hello"), *board);
        ASSERT_NE(created, nullptr);
        EXPECT_THAT(itemsOf(*board), ElementsAre(created));
        EXPECT_EQ(created->timestamp(), std::nullopt) << "only the way into the history stamps";
        EXPECT_FALSE(view().hasChanges());

        // The same content again is the stored item, now also in the history.
        Snippet* again = repository.createItem({ PasteboardItem::textItem(QStringLiteral("hello")) }, history());
        EXPECT_EQ(again, created);
        EXPECT_THAT(itemsOf(history()), ElementsAre(created));
        // The item had no time while it was on the pinboard only; entering the history gave it
        // one.
        EXPECT_TRUE(created->timestamp());
        EXPECT_EQ(storedCount("Snippet"), 1u);

        // Content the builder makes nothing of: nothing added, nothing saved.
        Pinboard* pending = pinboard("pending");
        // The unsaved pinboard made just before is the witness. A save would end its inserted
        // state and a rollback would discard it, so finding it still inserted proves that the call
        // did neither.
        EXPECT_EQ(repository.createItem({}, history()), nullptr);
        EXPECT_TRUE(pending->isInserted());
        EXPECT_TRUE(view().hasChanges());
    });
}

TEST_F(ItemRepositoryTest, ObservesAListInItsOwnOrder)
{
    withStore([&] {
        TextSnippet* a = text("a");
        TextSnippet* b = text("b");
        repository.addItemsToHistory({ a, b }, history());
        ASSERT_TRUE(saveIfNeeded(view()));

        // Hands out a live collection for a list. The elements come in the list's own order, which
        // for the history is the order the items were added in above.
        auto items = repository.items(history());
        ASSERT_EQ(items->numberOfElements(), 2);
        EXPECT_EQ(items->elementAtIndex(0), a);
        EXPECT_EQ(items->elementAtIndex(1), b);
        // Released inside the body, while the store it reads from is still open.
        items.reset();
    });
}

} // namespace
} // namespace TolvanCore
