/*
 * Checks how a batch of deletions, insertions, moves and updates sends old cell indexes to new
 * ones. Deletions, updates and move sources are indexes in the old list, insertions and move
 * targets are indexes in the new one, and the tables rest on that split. Valid batches go through
 * mappingOf and are read back by listAfter or by direct queries; invalid ones go to make itself,
 * and its error code is compared. The random test builds its own batches and works out the
 * expected result from labels, without asking the mapping.
 */
#include <TolvanUI/CollectionViewIndexMapping.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace TolvanUI;

namespace {

using Fault = CollectionViewIndexMapping::Fault;
using Move = CollectionViewTransaction::Move;

// The count after is worked out from the transaction, so a caller gives just the old count. The
// fault tests need counts that disagree and call make themselves.
CollectionViewIndexMapping mappingOf(const CollectionViewTransaction& transaction, int countBefore)
{
    auto mapping = CollectionViewIndexMapping::make(transaction, countBefore, transaction.countAfter(countBefore));
    EXPECT_TRUE(mapping.hasValue()) << (mapping.isError() ? mapping.error().message : "");
    return std::move(mapping).value();
}

// The list after the batch as the mapping reads it: each new index shows the
// old cell it came from, '+' where a cell was inserted. Checks on the way
// that the two directions agree.
std::string listAfter(const std::string& before, const CollectionViewIndexMapping& mapping)
{
    std::string after;
    for (int index = 0; index < mapping.countAfter(); ++index) {
        std::optional<int> old = mapping.oldIndex(index);
        if (old) {
            // Round trip: if new index 0 shows old cell 3, asking for old cell 3 must give 0
            // again.
            EXPECT_EQ(mapping.newIndex(*old), index) << "old " << *old;
        }
        after += old ? before[static_cast<std::size_t>(*old)] : '+';
    }
    // Deleted cells don't turn up in the loop above, so they are checked from the old side: having
    // no new index and being deleted must go together.
    for (int index = 0; index < mapping.countBefore(); ++index) {
        const bool deleted = mapping.fate(index) == CollectionViewIndexMapping::Fate::deleted;
        EXPECT_EQ(!mapping.newIndex(index).has_value(), deleted) << "old " << index;
    }
    return after;
}

// One batch with the list it starts from and the list it must give. Each character of before is
// one cell, so the string's length is the old count. The selections are compared as vectors, so a
// carried selection in another order fails.
struct Case {
    const char* name;
    std::string before;
    CollectionViewTransaction transaction;
    std::string after;
    std::vector<int> selection; // before the batch
    std::vector<int> carriedSelection;
};

// The transaction's braces hold deletions, insertions, moves and updates in that order; a Move is
// old index, then new index. Cells neither deleted nor moved fill the slots left over, in their
// old order. In deletion_move_and_insertion D (old 3) takes slot 0, the insertion takes slot 2 and
// B is gone, so A, C and E fill 1, 3 and 4: DA+CE. Its selection 4, 3, 1 becomes 4, 0, as the
// deleted 1 drops out.
const Case kCases[] = {
    // A move never acts on an inserted cell: B, X, A, so the selected A
    // stays A and not the inserted X.
    { "insertion_into_the_gap_of_a_move", "AB", { {}, { 1 }, { Move { 0, 2 } }, {} }, "B+A", { 0 }, { 2 } },
    // The two insertions and the moved B each get their own index.
    { "two_insertions_around_a_move", "AB", { {}, { 0, 2 }, { Move { 1, 3 } }, {} }, "+A+B", { 1, 0 }, { 3, 1 } },
    { "insertion_at_the_start", "ABCDE", { {}, { 0 }, {}, {} }, "+ABCDE", { 0 }, { 1 } },
    { "two_deletions_at_the_start", "ABCDE", { { 0, 1 }, {}, {}, {} }, "CDE", { 3 }, { 1 } },
    { "move_forward", "ABCDE", { {}, {}, { Move { 1, 3 } }, {} }, "ACDBE", { 1 }, { 3 } },
    { "move_back", "ABCDE", { {}, {}, { Move { 3, 1 } }, {} }, "ADBCE", { 3, 1 }, { 1, 2 } },
    { "swap", "AB", { {}, {}, { Move { 0, 1 }, Move { 1, 0 } }, {} }, "BA", { 0 }, { 1 } },
    { "deletion_move_and_insertion", "ABCDE", { { 1 }, { 2 }, { Move { 3, 0 } }, {} }, "DA+CE", { 4, 3, 1 }, { 4, 0 } },
    { "update_only", "ABC", { {}, {}, {}, { 1 } }, "ABC", { 1 }, { 1 } },
    { "deleted_selection_falls_back_to_its_smallest_index", "ABC", { { 2 }, {}, {}, {} }, "AB", { 2 }, { 1 } },
    { "everything_deleted_selects_nothing", "A", { { 0 }, {}, {}, {} }, "", { 0 }, {} },
    { "empty_selection_falls_back_to_the_first", "AB", { {}, { 0 }, {}, {} }, "+AB", {}, { 0 } },
};

class CollectionViewIndexMappingTest : public testing::TestWithParam<Case> {};

// Reads the whole list back first, then carries the selection through the same mapping. If no
// selected cell survives, one index is chosen instead: with ABC, 2 selected and 2 deleted, the
// smallest selected index 2 is capped to the last new index 1. An empty new list leaves nothing to
// select.
TEST_P(CollectionViewIndexMappingTest, SendsEveryCellToItsNewIndex)
{
    const Case& test = GetParam();
    const int count = static_cast<int>(test.before.size());
    CollectionViewIndexMapping mapping = mappingOf(test.transaction, count);
    EXPECT_EQ(listAfter(test.before, mapping), test.after);

    // An empty list given to the initialiser would select the first cell.
    const CollectionViewCellSelectionManager selection = test.selection.empty()
        ? CollectionViewCellSelectionManager()
        : CollectionViewCellSelectionManager(count, test.selection);
    CollectionViewCellSelectionManager carried = mapping.carrySelection(selection);
    EXPECT_EQ(carried.selectedIndexes(), test.carriedSelection);
    EXPECT_EQ(carried.cellCount(), mapping.countAfter());
}

// googletest accepts letters, digits and underscores in these names and needs them to be unique
// within the suite, so the rows' names must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, CollectionViewIndexMappingTest, testing::ValuesIn(kCases),
    [](const auto& row) { return std::string(row.param.name); });

// Cell 0 goes, so the updated old cell 2 ends at new index 1. isUpdated must say yes to 2 and no
// to 1, which tells the two numberings apart.
TEST(CollectionViewIndexMappingUpdates, AreReportedByOldIndexAndMoveNothing)
{
    CollectionViewIndexMapping mapping = mappingOf({ { 0 }, {}, {}, { 2 } }, 3);
    EXPECT_TRUE(mapping.isUpdated(2));
    EXPECT_FALSE(mapping.isUpdated(1));
    EXPECT_EQ(mapping.newIndex(2), 1);
}

// A batch that must be refused. Both counts are written by hand, so a row can state a count that
// its batch doesn't lead to.
struct FaultCase {
    const char* name;
    CollectionViewTransaction transaction;
    int countBefore;
    int countAfter;
    Fault fault;
};

// Apart from the two countMismatch rows the counts fit the batch, so the row's own fault is the
// one left to find. Ranges differ by side: in move_to_past_the_new_end, index 2 exists among the
// three old cells but not among the two new ones. An old index named by a deletion and a move, or
// by two moves, is taken twice; so is a new slot claimed by an insertion and a move, or by two
// moves. Negative counts fail even when they are equal.
const FaultCase kFaultCases[] = {
    { "insertion_the_data_source_does_not_have", { {}, { 0 }, {}, {} }, 3, 3, Fault::countMismatch },
    { "negative_count", {}, -1, -1, Fault::countMismatch },
    { "deletion_past_the_end", { { 3 }, {}, {}, {} }, 3, 2, Fault::deletionOutOfRange },
    { "update_past_the_end", { {}, {}, {}, { 3 } }, 3, 3, Fault::updateOutOfRange },
    { "insertion_past_the_new_end", { {}, { 4 }, {}, {} }, 3, 4, Fault::insertionOutOfRange },
    { "move_from_past_the_end", { {}, {}, { Move { 3, 0 } }, {} }, 3, 3, Fault::moveSourceOutOfRange },
    { "move_to_past_the_new_end", { { 0 }, {}, { Move { 1, 2 } }, {} }, 3, 2, Fault::moveTargetOutOfRange },
    { "move_from_a_deleted_index", { { 1 }, {}, { Move { 1, 0 } }, {} }, 3, 2, Fault::moveSourceTakenTwice },
    { "two_moves_from_one_index", { {}, {}, { Move { 1, 0 }, Move { 1, 2 } }, {} }, 3, 3, Fault::moveSourceTakenTwice },
    { "move_onto_an_insertion", { {}, { 0 }, { Move { 2, 0 } }, {} }, 3, 4, Fault::targetTakenTwice },
    { "two_moves_onto_one_index", { {}, {}, { Move { 1, 0 }, Move { 2, 0 } }, {} }, 3, 3, Fault::targetTakenTwice },
};

class CollectionViewIndexMappingFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(CollectionViewIndexMappingFaultTest, IsAnErrorNotAMapping)
{
    const FaultCase& test = GetParam();
    auto mapping = CollectionViewIndexMapping::make(test.transaction, test.countBefore, test.countAfter);
    // Stops here if a mapping was made, as the next line needs an error to read.
    ASSERT_TRUE(mapping.isError());
    EXPECT_TRUE(Platform::hasCode(mapping.error(), test.fault)) << mapping.error().message;
}

INSTANTIATE_TEST_SUITE_P(Cases, CollectionViewIndexMappingFaultTest, testing::ValuesIn(kFaultCases),
    [](const auto& row) { return std::string(row.param.name); });

// shift is how many slots the first visible index must go up or down for the cells in view to stay
// where they are.
struct AnchorCase {
    const char* name;
    CollectionViewTransaction transaction;
    int countBefore;
    int firstVisible;
    int shift;
};

// In these rows an insertion or move target smaller than firstVisible counts +1 and a deletion or
// move source smaller than it counts -1; an equal or larger index counts nothing. Move 5 to 25
// with 20 first gives -1, as just the source is smaller. Move 20 to 5 gives +1: old cell 21 stays
// at 21, and the view starts there because its former first cell has left.
const AnchorCase kAnchorCases[] = {
    // At the start a new first cell shows in place; the old ones slide right.
    { "insertion_at_the_first_visible_slot_shows", { {}, { 0 }, {}, {} }, 10, 0, 0 },
    { "insertion_before_the_first_visible", { {}, { 0 }, {}, {} }, 30, 20, 1 },
    { "insertion_after_the_first_visible", { {}, { 22 }, {}, {} }, 30, 20, 0 },
    { "deletions_before_the_first_visible", { { 3, 5 }, {}, {}, {} }, 30, 20, -2 },
    { "deletion_of_the_first_visible", { { 20 }, {}, {}, {} }, 30, 20, 0 },
    { "move_from_below_to_above", { {}, {}, { Move { 5, 25 } }, {} }, 30, 20, -1 },
    { "move_from_above_to_below", { {}, {}, { Move { 22, 5 } }, {} }, 30, 20, 1 },
    { "move_from_the_first_visible_to_below", { {}, {}, { Move { 20, 5 } }, {} }, 30, 20, 1 },
    { "move_within_the_cells_below", { {}, {}, { Move { 2, 8 } }, {} }, 30, 20, 0 },
    { "move_into_the_first_visible_slot_shows", { {}, {}, { Move { 24, 20 } }, {} }, 30, 20, 0 },
    { "nothing_visible_with_an_insertion", { { 0 }, { 0 }, {}, {} }, 1, 0, 0 },
};

class CollectionViewAnchorShiftTest : public testing::TestWithParam<AnchorCase> {};

TEST_P(CollectionViewAnchorShiftTest, KeepsTheStripInPlace)
{
    const AnchorCase& test = GetParam();
    EXPECT_EQ(mappingOf(test.transaction, test.countBefore).anchorShift(test.firstVisible), test.shift);
}

INSTANTIATE_TEST_SUITE_P(Cases, CollectionViewAnchorShiftTest, testing::ValuesIn(kAnchorCases),
    [](const auto& row) { return std::string(row.param.name); });

// Random old and new lists of distinct labels, the transaction between them
// found by plain comparison (kept cells a random order-preserving subset, so
// some moves are needless), and updates mixed in: the mapping must rebuild
// the new list and carry a random selection to the same labels.
TEST(CollectionViewIndexMappingRandom, RebuildsTheNewListOfEveryRandomBatch)
{
    // With a fixed seed and the engine's plain output the batches repeat on each run, so a failing
    // round can be run again. A standard distribution may give other numbers in another library.
    std::mt19937 random(20261217);
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    for (int round = 0; round < 3000; ++round) {
        // 0 to 13 cells, labelled by their own index, which keeps old labels below the 100 where
        // inserted ones begin.
        const int count = static_cast<int>(random() % 14);
        std::vector<int> before(static_cast<std::size_t>(count));
        for (int index = 0; index < count; ++index)
            before[static_cast<std::size_t>(index)] = index;
        std::vector<int> after;
        for (int label : before) {
            if (!chance(25))
                after.push_back(label);
        }
        // Swaps put surviving cells out of order, which makes some moves necessary. Both picks may
        // be the same cell, and then nothing changes.
        for (int swaps = static_cast<int>(random() % 3); swaps > 0 && after.size() > 1; --swaps)
            std::swap(after[random() % after.size()], after[random() % after.size()]);
        // The + 1 lets a label land after the last cell, and keeps the % from dividing by zero
        // when the list is empty.
        for (int label = 100, insertions = static_cast<int>(random() % 4); insertions > 0; --insertions, ++label)
            after.insert(after.begin() + static_cast<long>(random() % (after.size() + 1)), label);

        CollectionViewTransaction transaction;
        auto oldIndexOf = [&](int label) {
            auto found = std::find(before.begin(), before.end(), label);
            return found == before.end() ? -1 : static_cast<int>(found - before.begin());
        };
        // A cell is either deleted or perhaps updated, not both; an updated one may still be moved
        // below.
        for (int index = 0; index < count; ++index) {
            if (std::find(after.begin(), after.end(), before[static_cast<std::size_t>(index)]) == after.end())
                transaction.deletions.insert(index);
            else if (chance(20))
                transaction.updates.insert(index);
        }
        // Walks the new list and leaves a cell unmoved while old indexes rise; the others become
        // moves. Unmoved cells must rise because the mapping puts them into the free slots in old
        // order. For the new order 2, 0, 1, keeping 2 makes 0 and 1 move, though moving 2 alone
        // would do.
        int lastKept = -1;
        for (int index = 0; index < static_cast<int>(after.size()); ++index) {
            const int old = oldIndexOf(after[static_cast<std::size_t>(index)]);
            if (old < 0)
                transaction.insertions.insert(index);
            else if (old > lastKept && !chance(15))
                lastKept = old;
            else
                transaction.moves.insert(Move { old, index });
        }

        // Indexes go in at random places, so the selection has no repeats but is unsorted, and the
        // last check covers its order too.
        std::vector<int> selected;
        for (int index = 0; index < count; ++index) {
            if (chance(30))
                selected.insert(selected.begin() + static_cast<long>(random() % (selected.size() + 1)), index);
        }

        // Adds the round to failures below, those inside mappingOf included.
        SCOPED_TRACE("round " + std::to_string(round));
        CollectionViewIndexMapping mapping = mappingOf(transaction, count);
        ASSERT_EQ(mapping.countAfter(), static_cast<int>(after.size()));
        for (int index = 0; index < mapping.countAfter(); ++index) {
            std::optional<int> old = mapping.oldIndex(index);
            const int label = after[static_cast<std::size_t>(index)];
            ASSERT_EQ(old.has_value(), label < 100) << "new " << index;
            if (old) {
                ASSERT_EQ(before[static_cast<std::size_t>(*old)], label) << "new " << index;
            }
        }
        for (int index = 0; index < count; ++index) {
            std::optional<int> moved = mapping.newIndex(index);
            ASSERT_EQ(moved.has_value(), !transaction.deletions.contains(index)) << "old " << index;
            if (moved) {
                ASSERT_EQ(after[static_cast<std::size_t>(*moved)], before[static_cast<std::size_t>(index)]);
            }
        }

        // Found by label, in the selection's order. If no selected cell survives, the smallest
        // selected index is capped to the last new one: 5 and 3 both deleted with three cells left
        // gives 2.
        std::vector<int> expected;
        for (int index : selected) {
            auto found = std::find(after.begin(), after.end(), before[static_cast<std::size_t>(index)]);
            if (found != after.end())
                expected.push_back(static_cast<int>(found - after.begin()));
        }
        if (expected.empty() && !after.empty())
            expected.push_back(std::min(static_cast<int>(after.size()) - 1,
                selected.empty() ? 0 : *std::min_element(selected.begin(), selected.end())));
        CollectionViewCellSelectionManager selection
            = selected.empty() ? CollectionViewCellSelectionManager() : CollectionViewCellSelectionManager(count, selected);
        ASSERT_EQ(mapping.carrySelection(selection).selectedIndexes(), expected);
    }
}

} // namespace
