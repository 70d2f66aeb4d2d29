/*
 * Pins how the clipboard history drops items by age. The bodies run inside withStore, build items
 * through the fixture and then trim by one of three routes: a direct removeExtraItems call, a
 * capacity change, or adding items through ItemRepository. They check both the live objects and
 * storedCount, because a trim has to reach the store without a separate save by the caller.
 * Capacity counts days, not items, and zero switches trimming off.
 */
#include <TolvanCore/PasteboardHistoryTrimming.h>

#include <TolvanCore/ItemRepository.h>

#include "RepositoryTestStore.h"

#include <gmock/gmock.h>

namespace TolvanCore {
namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;

// Seconds in a day, 24 * 60 * 60, since inHistory takes ages in seconds.
constexpr qint64 kDay = 86'400;

class PasteboardHistoryTrimmingTest : public RepositoryTesting::RepositoryTest {
protected:
    // An item in the history stamped `seconds` ago, saved, as a capture leaves it.
    TextSnippet* inHistory(const char* content, qint64 seconds)
    {
        TextSnippet* item = text(QString::fromLatin1(content));
        item->addToList(history());
        item->setTimestamp(secondsAgo(seconds));
        // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used
        // in a function that returns a pointer.
        EXPECT_TRUE(saveIfNeeded(view()));
        return item;
    }
};

TEST_F(PasteboardHistoryTrimmingTest, TheOneHistoryIsMadeOnceWithItsNameAndDefaultCapacity)
{
    withStore([&] {
        EXPECT_EQ(history().identifier(), QStringLiteral("sharedPasteboardHistory"));
        EXPECT_EQ(history().name(), QStringLiteral("Clipboard"));
        EXPECT_EQ(history().capacity(), 30);
        EXPECT_FALSE(view().hasChanges());
        auto again = fetchOrCreatePasteboardHistory(view());
        ASSERT_TRUE(again);
        // Compares addresses: the second fetch must hand back the very same object, not an equal
        // one.
        EXPECT_EQ(*again, &history());
        EXPECT_EQ(storedCount("PasteboardHistory"), 1u);
    });
}

// A history whose save was rolled back is detached from the context: the
// caller gets the store's error, never the detached object.
TEST_F(PasteboardHistoryTrimmingTest, AHistoryThatCannotBeSavedIsAnError)
{
    withStore([&] {
        // The deletion is saved before inserts are refused, so the save that fails is the one
        // inside fetchOrCreatePasteboardHistory. From here on history() names a deleted object and
        // the test no longer uses it.
        view().deleteObject(history());
        ASSERT_TRUE(saveIfNeeded(view()));
        refuseInserts("SnippetList");

        const auto made = fetchOrCreatePasteboardHistory(view());

        ASSERT_FALSE(made);
        EXPECT_TRUE(hasCode(made.error(), Platform::ObjectStoreErrorCode::Sqlite)) << made.error().description();
        // Nothing may stay pending, or the next unrelated save would try the refused insert again.
        EXPECT_FALSE(view().hasChanges());
        EXPECT_EQ(storedCount("PasteboardHistory"), 0u);
    });
}

TEST_F(PasteboardHistoryTrimmingTest, CutsAtWholeDaysCountedBackFromNow)
{
    withStore([&] {
        // One second on each side of the cut: with a capacity of 1 the limit is 86,400 seconds, so
        // 86,399 stays and 86,401 goes.
        TextSnippet* young = inHistory("young", kDay - 1);
        inHistory("old", kDay + 1);

        // No removeExtraItems call follows, so changing the capacity has to trim and save by
        // itself.
        setPasteboardHistoryCapacity(history(), 1);

        EXPECT_THAT(history().snippets(), ElementsAre(young));
        EXPECT_EQ(storedCount("TextSnippet"), 1u);
        EXPECT_FALSE(view().hasChanges());
    });
}

TEST_F(PasteboardHistoryTrimmingTest, DeletesOnlyTheOldItemsOnNoPinboard)
{
    withStore([&] {
        Pinboard* board = pinboard("board");
        // 40 days is past the default capacity of 30, so age alone would remove both old items and
        // only the pinboard separates them.
        TextSnippet* oldPinned = inHistory("old pinned", 40 * kDay);
        oldPinned->addToList(*board);
        inHistory("old", 40 * kDay);
        TextSnippet* recent = inHistory("recent", 10);
        ASSERT_TRUE(saveIfNeeded(view()));

        removeExtraItems(history());

        EXPECT_THAT(history().snippets(), ElementsAre(recent));
        EXPECT_THAT(board->snippets(), ElementsAre(oldPinned));
        EXPECT_FALSE(oldPinned->isDeleted());
        // Three items were saved and one deleted: the pinned one leaves the history but keeps its
        // row.
        EXPECT_EQ(storedCount("TextSnippet"), 2u);
        EXPECT_FALSE(view().hasChanges()) << "leaving the history alone is saved too";
    });
}

// Sync can leave an item waiting for a pinboard whose record has not come;
// trimming it then would delete it everywhere and lose the pin.
TEST_F(PasteboardHistoryTrimmingTest, AnOldItemWaitingForItsPinboardStaysUntilItComes)
{
    withStore([&] {
        TextSnippet* waiting = inHistory("old, waiting for a pinboard", 40 * kDay);
        TextSnippet* waitingForItsApplication = inHistory("old, waiting for an application", 40 * kDay);
        TextSnippet* recent = inHistory("recent", 10);
        // Stores a row that ties an item, by its content digest, to a record still to come. An
        // ASSERT failing in here leaves only this lambda, not the test.
        const auto wait = [&](const TextSnippet* item, const char* key) {
            ASSERT_FALSE(item->contentDigest().isEmpty());
            Platform::ManagedObject* row = view().insertNewObject("PendingReference");
            row->setValue("itemRecordName", item->contentDigest());
            row->setValue("key", QString::fromLatin1(key));
            row->setValue("targetRecordName", QStringLiteral("pinboard-or-application"));
        };
        wait(waiting, "lists");
        // Same age and same sort of row as the item above; only the key differs, so the key must
        // be what decides.
        wait(waitingForItsApplication, "sourceApplication");
        ASSERT_TRUE(saveIfNeeded(view()));

        removeExtraItems(history());

        EXPECT_THAT(history().snippets(), UnorderedElementsAre(waiting, recent));
        EXPECT_TRUE(waitingForItsApplication->isDeleted()) << "only a pinboard keeps an item";
        EXPECT_EQ(storedCount("TextSnippet"), 2u);
    });
}

TEST_F(PasteboardHistoryTrimmingTest, CapacityZeroKeepsEverything)
{
    withStore([&] {
        TextSnippet* ancient = inHistory("ancient", 5000 * kDay);
        TextSnippet* old = inHistory("old", 400 * kDay);

        // Zero means no limit, not a limit of zero days, which would remove both items.
        setPasteboardHistoryCapacity(history(), 0);
        removeExtraItems(history());

        EXPECT_THAT(history().snippets(), UnorderedElementsAre(ancient, old));
        EXPECT_EQ(history().capacity(), 0);
        auto exceeding = itemsExceedingCapacity(history(), 0);
        // An empty list and an error are different results; this must be the former.
        ASSERT_TRUE(exceeding);
        EXPECT_TRUE(exceeding->empty());
    });
}

TEST_F(PasteboardHistoryTrimmingTest, AddingToTheHistoryTrimsItAndTheTrimmingIsNotUndoable)
{
    withStore([&] {
        // One day past the default capacity of 30, so the next trim takes it.
        inHistory("old", 31 * kDay);
        // Work queued by the setup runs before the undo stack is cleared, so it cannot add an
        // action afterwards.
        Platform::drainMainQueue();
        undoManager().removeAllActions();
        ItemRepository repository;
        TextSnippet* fresh = text("fresh");

        repository.addItemsToHistory({ fresh }, history());

        EXPECT_THAT(history().snippets(), ElementsAre(fresh));
        EXPECT_EQ(storedCount("TextSnippet"), 1u) << "the trimming saved";
        EXPECT_TRUE(undoManager().isUndoRegistrationEnabled());
    });
}

TEST_F(PasteboardHistoryTrimmingTest, SettingTheCapacityIsNotRegisteredForUndo)
{
    withStore([&] {
        Platform::drainMainQueue();
        undoManager().removeAllActions();
        setPasteboardHistoryCapacity(history(), 7);
        // Drained again so that an action registered from queued work would be there when canUndo
        // is asked.
        Platform::drainMainQueue();
        EXPECT_FALSE(undoManager().canUndo());
        EXPECT_TRUE(undoManager().isUndoRegistrationEnabled());
    });
}

} // namespace
} // namespace TolvanCore
