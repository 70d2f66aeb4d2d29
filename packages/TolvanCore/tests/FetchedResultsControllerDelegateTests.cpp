/*
 * Feeds hand-written controller callbacks into the delegate and checks the single change it hands
 * on when the batch ends. Each object callback adds to a collected change set; the end-of-content
 * call sorts out whether that set or a reload goes to the handler and leaves the collection empty
 * for the next batch. No fetch is involved, so orders and combinations can be tried that a real
 * controller might seldom produce.
 */
#include "../src/Collections/FetchedResultsControllerDelegate.h"
#include "CollectionTestStore.h"

#include <gmock/gmock.h>

namespace {

using namespace CollectionTestStore;
using Platform::ResultsChangeType;
using TolvanCore::CollectionChange;
using TolvanCore::detail::FetchedResultsControllerDelegate;
using Changeset = CollectionChange::Changeset;

// Old indexes count in the list before the batch, new ones in the list after it. An insertion has
// no old index and a deletion no new one; an update reported as 7 to 6 is expected under 7.
struct Callback {
    ResultsChangeType type;
    std::optional<std::size_t> oldIndex;
    std::optional<std::size_t> newIndex;
};

struct BatchCase {
    const char* name;
    std::vector<Callback> callbacks;
    CollectionChange expected;
};

// Callbacks in orders a controller may report them in, not only the sorted one.
const BatchCase kBatchCases[] = {
    { "insertions_sorted_ascending",
        { { ResultsChangeType::Insert, std::nullopt, 5 }, { ResultsChangeType::Insert, std::nullopt, 2 } },
        CollectionChange(Changeset({}, { 2, 5 }, {}, {})) },
    { "deletions_sorted_descending",
        { { ResultsChangeType::Delete, 1, std::nullopt }, { ResultsChangeType::Delete, 4, std::nullopt } },
        CollectionChange(Changeset({ 4, 1 }, {}, {}, {})) },
    { "updates_by_old_position_sorted",
        { { ResultsChangeType::Update, 7, 6 }, { ResultsChangeType::Update, 3, 3 } },
        CollectionChange(Changeset({}, {}, {}, { 3, 7 })) },
    { "moves_in_reported_order",
        { { ResultsChangeType::Move, 4, 1 }, { ResultsChangeType::Move, 0, 2 } },
        CollectionChange(Changeset({}, {}, { { 4, 1 }, { 0, 2 } }, {})) },
    { "two_moves_from_one_position_reload",
        { { ResultsChangeType::Move, 2, 4 }, { ResultsChangeType::Move, 2, 6 } }, CollectionChange::reload() },
    { "updated_and_moved_object_keeps_the_move",
        { { ResultsChangeType::Move, 3, 0 }, { ResultsChangeType::Update, 3, 0 } },
        CollectionChange(Changeset({}, {}, { { 3, 0 } }, {})) },
    { "nothing_collected_reloads", {}, CollectionChange::reload() },
};

class DelegateBatchTest : public StoreTest, public testing::WithParamInterface<BatchCase> { };

TEST_P(DelegateBatchTest, TurnsOneBatchIntoOneChange)
{
    // One note stands for all callbacks of a row, so the rows differ by type and indexes alone.
    Note* note = insertNote(view(), "any", 1);
    Platform::FetchedResultsController controller(view(), visibleNotesByRank());
    std::vector<CollectionChange> handled;
    FetchedResultsControllerDelegate delegate([&](const CollectionChange& change) { handled.push_back(change); });

    for (const Callback& callback : GetParam().callbacks)
        delegate.controllerDidChangeObject(controller, note, callback.type, callback.oldIndex, callback.newIndex);
    // Ends the batch. The handler is expected to run exactly once, even for the row without
    // callbacks, which gives a reload.
    delegate.controllerDidChangeContent(controller, {});
    EXPECT_THAT(handled, testing::ElementsAre(GetParam().expected));
    EXPECT_TRUE(delegate.changeset().isEmpty()) << "the next batch starts empty";
}

INSTANTIATE_TEST_SUITE_P(Cases, DelegateBatchTest, testing::ValuesIn(kBatchCases),
    [](const auto& row) { return std::string(row.param.name); });

using DelegateDeathTest = StoreTest;

TEST_F(DelegateDeathTest, CallbackWithoutTheIndexItsTypeNeedsStopsTheProcess)
{
    Note* note = insertNote(view(), "any", 1);
    Platform::FetchedResultsController controller(view(), visibleNotesByRank());
    FetchedResultsControllerDelegate delegate([](const CollectionChange&) { });
    // The old index 0 is given, but an insertion needs the new one. The statement runs in a child
    // process, whose error output must contain the text.
    EXPECT_DEATH(delegate.controllerDidChangeObject(controller, note, ResultsChangeType::Insert, 0, std::nullopt),
        "without its new index");
}

} // namespace
