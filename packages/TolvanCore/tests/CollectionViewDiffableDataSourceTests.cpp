#include "CollectionTestStore.h"

#include <TolvanCore/CollectionViewDiffableDataSource.h>
#include <TolvanCore/FetchedResultsCollection.h>

#include <MainLoop.h>
#include <ManualAnimationTimebase.h>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using namespace CollectionTestStore;
using Platform::ObjectID;
using TolvanCore::CollectionChange;
using TolvanCore::FetchedResultsCollection;
using TolvanUI::Animated;
using TolvanUI::CollectionView;
using TolvanUI::CollectionViewCell;

// A card that remembers the identifier it shows and counts its recycling.
class IdentifierCell final : public CollectionViewCell {
public:
    ObjectID identifier;
    bool selected { false };
    int* recycledCount { nullptr };

    void prepareForReuse() override
    {
        if (recycledCount)
            ++*recycledCount;
    }

    bool isSelected() const override { return selected; }
    bool isDimmed() const override { return false; }
    void setSelected(bool value, Animated) override { selected = value; }
    void updateDimming(bool, Animated) override { }
};

using DataSource = TolvanCore::CollectionViewDiffableDataSource<ObjectID>;

// Three saved notes shown by a 1300 × 300 strip through the adapter, bound
// to a live fetched-results collection, on the manual animation clock.
class CollectionViewDiffableDataSourceTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        notes = insertSavedNotes(3);
        collection = std::make_shared<FetchedResultsCollection<Note>>(visibleNotesByRank(), sharedView());
        strip.resize(1300, 300);
        strip.show();
        dataSource = std::make_shared<DataSource>(strip, [this](CollectionView& view, int, const ObjectID& identifier) {
            auto* cell = view.dequeueReusableCell<IdentifierCell>([] { return new IdentifierCell; });
            cell->identifier = identifier;
            cell->recycledCount = &cardsRecycled;
            return cell;
        });
    }

    void TearDown() override
    {
        binding.reset();
        collection.reset();
        StoreTest::TearDown();
    }

    void bind()
    {
        binding = dataSource->bind(collection);
        binding->setOnChangeApplied([this](const CollectionChange& change) { applied.push_back(change); });
    }

    std::vector<ObjectID> collectionIds() const
    {
        std::vector<ObjectID> ids;
        for (Note* note : *collection)
            ids.push_back(note->objectID());
        return ids;
    }
    std::map<int, ObjectID> shownIds() const
    {
        std::map<int, ObjectID> shown;
        for (const auto& [index, cell] : strip.visibleCells())
            shown[index] = static_cast<IdentifierCell*>(cell)->identifier;
        return shown;
    }
    std::map<int, ObjectID> expectedIds() const
    {
        std::map<int, ObjectID> expected;
        const std::vector<ObjectID> ids = collectionIds();
        for (std::size_t i = 0; i < ids.size() && i < 5; ++i)
            expected[static_cast<int>(i)] = ids[i];
        return expected;
    }

    Platform::ManualAnimationTimebase timebase;
    int cardsRecycled { 0 }; // outlives the strip's cards
    CollectionView strip;
    std::shared_ptr<DataSource> dataSource;
    std::vector<Note*> notes;
    std::shared_ptr<FetchedResultsCollection<Note>> collection;
    std::shared_ptr<TolvanCore::CollectionBinding> binding;
    std::vector<CollectionChange> applied;
};

TEST_F(CollectionViewDiffableDataSourceTest, TheFirstSnapshotReloadsTheStripBeforeBindReturns)
{
    binding = dataSource->bind(collection);
    EXPECT_EQ(strip.dataSource(), dataSource.get());
    EXPECT_EQ(strip.cellCount(), 3);
    EXPECT_EQ(shownIds(), expectedIds());
    EXPECT_EQ(strip.selectedIndexes(), std::vector<int> { 0 });
}

TEST_F(CollectionViewDiffableDataSourceTest, EachSavedChangeReachesTheStripAsOneBatchThatCompletesWhenItsAnimationEnds)
{
    bind();
    applied.clear();
    strip.selectCell(1, TolvanUI::CollectionViewSelectionMode::single, Animated::no);

    insertNote(view(), "first", -5);
    notes[2]->setTitle("renamed");
    save(view());

    EXPECT_EQ(strip.cellCount(), 4);
    // A batch, not a reload: the selection stays on its note.
    EXPECT_EQ(strip.selectedIndexes(), std::vector<int> { 2 });
    EXPECT_TRUE(applied.empty()) << "the batch's animation is still running";
    timebase.runUntilIdle();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_FALSE(applied.front().isReload());
    Platform::drainMainQueue();
    EXPECT_EQ(shownIds(), expectedIds());
    EXPECT_EQ(dataSource->itemIdentifiers(), collectionIds());
}

TEST_F(CollectionViewDiffableDataSourceTest, ABindingThatDoesNotAnimateCompletesAtOnce)
{
    bind();
    binding->setAnimated(false);
    applied.clear();
    notes[0]->setArchived(true);
    save(view());
    ASSERT_EQ(applied.size(), 1u);
    Platform::drainMainQueue();
    EXPECT_EQ(strip.cellCount(), 2);
    EXPECT_EQ(shownIds(), expectedIds());
}

TEST_F(CollectionViewDiffableDataSourceTest, AReloadOfTheCollectionReloadsTheStripAndCompletesOnceAtOnce)
{
    bind();
    applied.clear();
    strip.selectCell(2, TolvanUI::CollectionViewSelectionMode::single, Animated::no);
    cardsRecycled = 0;

    // Two batches before one save publish a reload. As a diffed batch it
    // would delete one card, insert one and carry the selection along.
    insertNote(view(), "a", 5);
    view().processPendingChanges();
    notes[1]->setArchived(true);
    view().processPendingChanges();
    save(view());

    // reloadData: every visible card is recycled at once and the selection
    // starts over at the first card; nothing animates, so it has completed.
    EXPECT_EQ(cardsRecycled, 3);
    EXPECT_EQ(strip.selectedIndexes(), std::vector<int> { 0 });
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_TRUE(applied.front().isReload());
    EXPECT_EQ(shownIds(), expectedIds());
    EXPECT_EQ(dataSource->itemIdentifiers(), collectionIds());

    timebase.runUntilIdle();
    Platform::drainMainQueue();
    EXPECT_EQ(applied.size(), 1u);
    EXPECT_EQ(cardsRecycled, 3);
    EXPECT_EQ(shownIds(), expectedIds());

    // The next change set is diffed against the reloaded list again.
    insertNote(view(), "b", -5);
    save(view());
    EXPECT_EQ(applied.size(), 1u) << "a batch completes when its animation ends";
    timebase.runUntilIdle();
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_FALSE(applied.back().isReload());
}

TEST_F(CollectionViewDiffableDataSourceTest, AGoneStripLeavesTheSourceRememberingSnapshots)
{
    auto stripOnHeap = std::make_unique<CollectionView>();
    auto source = std::make_shared<DataSource>(*stripOnHeap, [](CollectionView&, int, const ObjectID&) {
        return static_cast<CollectionViewCell*>(nullptr);
    });
    stripOnHeap.reset();
    auto sourceBinding = source->bind(collection);
    EXPECT_EQ(source->itemIdentifiers(), collectionIds());
}

} // namespace
