/*
 * Checks the two ways a CollectionChange reaches a view: translated into single view calls by
 * CollectionChangeAppliableView, or turned into full snapshots for a diffable data source by
 * CollectionBinding. Recording doubles stand in for the view and the data source. The binding
 * tests change notes in a store and save; the fetched collection then reports a change, the
 * binding applies a snapshot, and the handler hears of the change once the data source calls its
 * completion. By holding completions back, the tests can look at the state in between and at who
 * keeps the binding alive.
 */
#include "CollectionTestStore.h"

#include <TolvanCore/CollectionBinding.h>
#include <TolvanCore/CollectionChangeAppliableView.h>
#include <TolvanCore/DiffableDataSource.h>
#include <TolvanCore/FetchedResultsCollection.h>

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

using namespace CollectionTestStore;
using Platform::ObjectID;
using TolvanCore::CollectionBinding;
using TolvanCore::CollectionChange;
using TolvanCore::CollectionSnapshot;
using TolvanCore::DiffableDataSource;
using TolvanCore::FetchedResultsCollection;
using TolvanCore::IndexPath;
using testing::ElementsAre;
using testing::IsEmpty;
using Changeset = CollectionChange::Changeset;

// Writes every call down, with the path lists as given.
class RecordingView final : public TolvanCore::CollectionChangeAppliableView {
public:
    std::vector<std::string> calls;

    void reloadData() override { calls.push_back("reloadData"); }
    // The braces in the log show which calls were made inside the batch. Updates run first, then
    // the completion, both before this returns, so tests can check the result at once.
    void performBatchUpdates(Updates updates, Completion completion) override
    {
        calls.push_back(completion ? "batch with completion {" : "batch {");
        if (updates)
            updates();
        calls.push_back("}");
        if (completion)
            completion(true);
    }
    void insertItems(const std::vector<IndexPath>& paths) override { calls.push_back("insert " + text(paths)); }
    void deleteItems(const std::vector<IndexPath>& paths) override { calls.push_back("delete " + text(paths)); }
    void reloadItems(const std::vector<IndexPath>& paths) override { calls.push_back("reload " + text(paths)); }
    void moveItem(IndexPath from, IndexPath to) override
    {
        calls.push_back("move " + text({ from }) + " to " + text({ to }));
    }

private:
    // Writes section.item pairs, so paths (0, 1) and (0, 4) give "[0.1 0.4]". A size above 1 means
    // something already follows the bracket, so a space goes only between entries.
    static std::string text(const std::vector<IndexPath>& paths)
    {
        std::string result = "[";
        for (const IndexPath& path : paths)
            result += (result.size() > 1 ? " " : "") + std::to_string(path.section) + "." + std::to_string(path.item);
        return result + "]";
    }
};

TEST(CollectionChangeAppliableView, ReloadReloadsThenCompletesOnceWithTrue)
{
    RecordingView view;
    std::vector<bool> completions;
    view.apply(CollectionChange::reload(), [&](bool finished) { completions.push_back(finished); });
    EXPECT_THAT(view.calls, ElementsAre("reloadData"));
    EXPECT_THAT(completions, ElementsAre(true));

    view.calls.clear();
    view.apply(CollectionChange::reload());
    EXPECT_THAT(view.calls, ElementsAre("reloadData"));
}

TEST(CollectionChangeAppliableView, ChangesetIsOneBatchOfSinglePathCallsInApplyingOrder)
{
    RecordingView view;
    int completions = 0;
    // The lists are deletions, insertions, moves and updates. Deletions 1 and 4 are applied as 4,
    // then 1, since removing the higher index leaves the lower one valid. Each path gets its own
    // call, in section 0, and the whole set shares one batch and one completion.
    view.apply(CollectionChange(Changeset({ 1, 4 }, { 0 }, { { 2, 3 } }, { 5 })), [&](bool) { ++completions; });
    EXPECT_THAT(view.calls,
        ElementsAre("batch with completion {", "delete [0.4]", "delete [0.1]", "insert [0.0]", "move [0.2] to [0.3]",
            "reload [0.5]", "}"));
    EXPECT_EQ(completions, 1);
}

// A data source that keeps every snapshot and, when asked to, holds the
// completions back like an animated apply that has not finished.
class RecordingDataSource final : public DiffableDataSource<ObjectID> {
public:
    struct Applied {
        CollectionSnapshot<ObjectID> snapshot;
        bool animated;
    };
    std::vector<Applied> applied;
    // Each stored function also keeps alive whatever it captured, until it is removed from this
    // list.
    std::vector<std::function<void()>> pendingCompletions;
    // While true, the completion of the first apply runs inside bind, before a test can set its
    // handler, so handlers set afterwards count only later changes.
    bool completesAtOnce = true;

    void apply(CollectionSnapshot<ObjectID> snapshot, bool animatingDifferences, std::function<void()> completion) override
    {
        applied.push_back({ std::move(snapshot), animatingDifferences });
        if (completesAtOnce)
            completion();
        else
            pendingCompletions.push_back(std::move(completion));
    }
};

class CollectionBindingTest : public StoreTest {
protected:
    void SetUp() override
    {
        // The base sets up the store that the next lines need. The notes are saved before the
        // collection is made, so its first fetch already holds all three.
        StoreTest::SetUp();
        notes = insertSavedNotes(3);
        collection = std::make_shared<FetchedResultsCollection<Note>>(visibleNotesByRank(), sharedView());
    }

    // Collections first, so they are gone before the store.
    void TearDown() override
    {
        binding.reset();
        collection.reset();
        StoreTest::TearDown();
    }

    std::vector<ObjectID> idsOf(const std::vector<Note*>& shown)
    {
        std::vector<ObjectID> ids;
        for (Note* note : shown)
            ids.push_back(note->objectID());
        return ids;
    }

    std::vector<ObjectID> collectionIds() { return idsOf({ collection->begin(), collection->end() }); }

    // Held by shared_ptr so that a test can drop the last strong reference and see that the
    // binding does not own it.
    std::shared_ptr<RecordingDataSource> dataSource = std::make_shared<RecordingDataSource>();
    std::vector<Note*> notes;
    std::shared_ptr<FetchedResultsCollection<Note>> collection;
    std::shared_ptr<CollectionBinding> binding;
};

TEST_F(CollectionBindingTest, BindingAppliesTheFirstSnapshotBeforeItReturns)
{
    dataSource->completesAtOnce = false;
    binding = dataSource->bind(collection);

    ASSERT_EQ(dataSource->applied.size(), 1u);
    const auto& first = dataSource->applied.front();
    ASSERT_EQ(first.snapshot.sections().size(), 1u);
    EXPECT_EQ(first.snapshot.sections().front().identifier, QStringLiteral("0"));
    EXPECT_EQ(first.snapshot.itemIdentifiers(), idsOf(notes));
    EXPECT_THAT(first.snapshot.reloadedItemIdentifiers(), IsEmpty());
    EXPECT_TRUE(first.animated);

    // The handler set once bind has returned still hears of the first change.
    std::vector<CollectionChange> appliedChanges;
    binding->setOnChangeApplied([&](const CollectionChange& change) { appliedChanges.push_back(change); });
    ASSERT_EQ(dataSource->pendingCompletions.size(), 1u);
    // Finishing the held apply now reaches a handler that was set after the apply began, so the
    // binding must look the handler up on completion, not earlier.
    dataSource->pendingCompletions.front()();
    EXPECT_THAT(appliedChanges, ElementsAre(CollectionChange::reload()));
}

TEST_F(CollectionBindingTest, EachChangeGivesAFullSnapshotWithTheUpdatedItemsReloaded)
{
    binding = dataSource->bind(collection);
    std::vector<CollectionChange> appliedChanges;
    binding->setOnChangeApplied([&](const CollectionChange& change) { appliedChanges.push_back(change); });

    notes[2]->setTitle("renamed");
    insertNote(view(), "new", 5);
    save(view());

    // The rename and the insertion go out in one save and arrive as one change: the first snapshot
    // from bind plus one more makes two.
    ASSERT_EQ(dataSource->applied.size(), 2u);
    const auto& snapshot = dataSource->applied.back().snapshot;
    EXPECT_EQ(snapshot.itemIdentifiers(), collectionIds());
    EXPECT_EQ(snapshot.itemIdentifiers().size(), 4u);
    ASSERT_EQ(appliedChanges.size(), 1u);
    ASSERT_FALSE(appliedChanges.front().isReload());
    // The new note stands before the renamed one, so the renamed note's
    // position moved; the reload still names it, not its new neighbour.
    EXPECT_THAT(snapshot.reloadedItemIdentifiers(), ElementsAre(notes[2]->objectID()));
}

TEST_F(CollectionBindingTest, AChangesetWithoutUpdatesReloadsNothing)
{
    binding = dataSource->bind(collection);
    insertNote(view(), "new", 100);
    save(view());

    ASSERT_EQ(dataSource->applied.size(), 2u);
    EXPECT_THAT(dataSource->applied.back().snapshot.reloadedItemIdentifiers(), IsEmpty());
    EXPECT_EQ(dataSource->applied.back().snapshot.itemIdentifiers(), collectionIds());
}

TEST_F(CollectionBindingTest, WhileInactiveChangesAreDroppedAndTheNextActiveChangeCatchesUp)
{
    binding = dataSource->bind(collection);
    int appliedCount = 0;
    binding->setOnChangeApplied([&](const CollectionChange&) { ++appliedCount; });

    binding->setActive(false);
    notes[0]->setTitle("renamed while paused");
    save(view());
    EXPECT_EQ(dataSource->applied.size(), 1u);
    EXPECT_EQ(appliedCount, 0);

    binding->setActive(true);
    binding->setAnimated(false);
    insertNote(view(), "new", 100);
    save(view());
    ASSERT_EQ(dataSource->applied.size(), 2u);
    // The snapshot is built from the collection as it stands, not from the single change, so it is
    // complete even though an earlier change was dropped.
    EXPECT_EQ(dataSource->applied.back().snapshot.itemIdentifiers(), collectionIds());
    // The dropped change's update is not carried over.
    EXPECT_THAT(dataSource->applied.back().snapshot.reloadedItemIdentifiers(), IsEmpty());
    EXPECT_FALSE(dataSource->applied.back().animated);
    EXPECT_EQ(appliedCount, 1);
}

TEST_F(CollectionBindingTest, AReleasedDataSourceIsLeftAloneAndNothingFails)
{
    binding = dataSource->bind(collection);
    std::weak_ptr<RecordingDataSource> released = dataSource;
    dataSource.reset();
    // Expiry proves that the binding holds the data source weakly. The save below then finds no
    // target, and the handler must not claim that a change was applied.
    ASSERT_TRUE(released.expired());
    int appliedCount = 0;
    binding->setOnChangeApplied([&](const CollectionChange&) { ++appliedCount; });

    insertNote(view(), "new", 100);
    save(view());
    EXPECT_EQ(appliedCount, 0);
}

TEST_F(CollectionBindingTest, ReleasingTheBindingEndsItsSubscription)
{
    binding = dataSource->bind(collection);
    // The first apply has already completed, so no outstanding completion holds the binding and
    // this reset destroys it. The count of 1 below is the snapshot from bind.
    binding.reset();

    insertNote(view(), "new", 100);
    save(view());
    EXPECT_EQ(dataSource->applied.size(), 1u);
}

TEST_F(CollectionBindingTest, AnUnfinishedApplyKeepsTheBindingUntilItCompletes)
{
    binding = dataSource->bind(collection);
    // Switched off only after bind, so the first apply is finished and the save below leaves
    // exactly one completion pending.
    dataSource->completesAtOnce = false;
    int appliedCount = 0;
    binding->setOnChangeApplied([&](const CollectionChange&) { ++appliedCount; });
    insertNote(view(), "new", 100);
    save(view());

    std::weak_ptr<CollectionBinding> released = binding;
    binding.reset();
    EXPECT_FALSE(released.expired());
    ASSERT_EQ(dataSource->pendingCompletions.size(), 1u);
    dataSource->pendingCompletions.front()();
    EXPECT_EQ(appliedCount, 1);
    // Calling the completion does not remove it from the list, and its captures may still hold the
    // binding. Clearing the list destroys the function, after which nothing keeps the binding.
    dataSource->pendingCompletions.clear();
    EXPECT_TRUE(released.expired());
}

} // namespace
