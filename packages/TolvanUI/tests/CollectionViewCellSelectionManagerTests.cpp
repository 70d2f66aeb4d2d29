/*
 * Drives the selection model through lists of clicks and compares the selected indexes, the range
 * anchor and the cell count afterwards. Two smaller tables check how a list of indexes is cut into
 * contiguous runs and which selection mode a set of modifier bits gives. Each table row becomes a
 * test of its own, named after the row. A death test covers an initial selection larger than the
 * number of cells.
 */
#include <TolvanUI/CollectionViewCellSelectionManager.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace TolvanUI;

namespace {

using Mode = CollectionViewSelectionMode;

// One click or key; `all` stands for select-all.
struct Step {
    int index { 0 };
    Mode mode { Mode::single };
    // When this is set, index and mode are not read.
    bool all { false };
};
const Step kSelectAll { 0, Mode::single, true };

// The steps run in order on one manager, so each starts from the state the last one left. An empty
// list of steps tests the initialiser alone.
struct Case {
    const char* name;
    int cellCount;
    std::vector<int> initial; // handed to the initialiser
    std::vector<Step> steps;
    // Compared as a vector, so the order of selection counts: { 4, 1 } is not { 1, 4 }.
    std::vector<int> expected;
    // The cell a range grows from; nullopt where nothing is selected.
    std::optional<int> expectedAnchor;
};

// Ranges run outwards from the anchor, which stays where it is. With 2 selected, a range to 5
// gives 2, 3, 4, 5; a further range to 0 drops that whole run and gives 2, 1, 0. In { 8, 2 } the
// anchor is 2, so ranges to 4 and then 6 rebuild only the run at 2 and leave 8 alone. In { 5, 3 }
// a range to 4 joins the two, yet 5 keeps its place at the front.
const Case kCases[] = {
    { "init_with_nothing_selects_the_first_cell", 4, {}, {}, { 0 }, 0 },
    { "init_without_cells_selects_nothing", 0, {}, {}, {}, std::nullopt },
    { "init_keeps_the_order_and_anchors_on_the_last", 6, { 4, 1 }, {}, { 4, 1 }, 1 },
    { "single_replaces_everything", 6, { 1, 2, 3 }, { { 5, Mode::single } }, { 5 }, 5 },
    { "toggle_of_the_only_selected_cell_keeps_it", 6, { 3 }, { { 3, Mode::toggle } }, { 3 }, 3 },
    { "toggle_takes_one_of_two_out", 6, { 3, 5 }, { { 3, Mode::toggle } }, { 5 }, 5 },
    { "toggle_adds_and_anchors", 6, { 3 }, { { 1, Mode::toggle } }, { 3, 1 }, 1 },
    { "toggle_out_of_the_middle_anchors_on_the_new_last", 6, { 1, 3, 5 }, { { 5, Mode::toggle } }, { 1, 3 }, 3 },
    { "range_up_from_the_anchor", 6, { 2 }, { { 5, Mode::range } }, { 2, 3, 4, 5 }, 2 },
    { "range_back_across_the_anchor_drops_the_old_run_whole", 6, { 2 }, { { 5, Mode::range }, { 0, Mode::range } },
        { 2, 1, 0 }, 2 },
    { "range_keeps_an_island_outside", 10, { 8, 2 }, { { 4, Mode::range }, { 6, Mode::range } },
        { 8, 2, 3, 4, 5, 6 }, 2 },
    { "range_drops_only_the_run_it_touches", 6, { 5, 3 }, { { 4, Mode::range } }, { 5, 3, 4 }, 3 },
    { "range_onto_the_anchor_is_the_anchor_alone", 6, { 1, 2, 3 }, { { 3, Mode::range } }, { 3 }, 3 },
    { "range_without_an_anchor_changes_nothing", 0, {}, { { 0, Mode::range } }, {}, std::nullopt },
    { "index_past_the_end_is_ignored", 3, { 1 }, { { 3, Mode::single }, { 3, Mode::toggle }, { 3, Mode::range } },
        { 1 }, 1 },
    { "negative_index_is_ignored", 3, { 1 }, { { -1, Mode::single }, { -1, Mode::range } }, { 1 }, 1 },
    { "nothing_happens_without_cells", 0, {}, { { 0, Mode::single }, { 0, Mode::toggle }, kSelectAll }, {},
        std::nullopt },
    { "select_all_ascends_and_anchors_on_the_last", 3, { 1 }, { kSelectAll }, { 0, 1, 2 }, 2 },
    { "range_after_select_all_starts_from_the_last", 5, {}, { kSelectAll, { 3, Mode::range } }, { 4, 3 }, 4 },
};

class CollectionViewCellSelectionManagerTest : public testing::TestWithParam<Case> {};

TEST_P(CollectionViewCellSelectionManagerTest, Selects)
{
    const Case& test = GetParam();
    CollectionViewCellSelectionManager selection(test.cellCount, test.initial);
    for (const Step& step : test.steps) {
        if (step.all)
            selection.selectAll();
        else
            selection.select(step.index, step.mode);
    }
    EXPECT_EQ(selection.selectedIndexes(), test.expected);
    EXPECT_EQ(selection.rangeStartIndex(), test.expectedAnchor);
    // Selecting must leave the cell count as it was given.
    EXPECT_EQ(selection.cellCount(), test.cellCount);
}

// GoogleTest needs row names that are unique and free of spaces and punctuation, hence the
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CollectionViewCellSelectionManagerTest, testing::ValuesIn(kCases),
    [](const auto& row) { return std::string(row.param.name); });

struct RunsCase {
    const char* name;
    std::vector<int> indexes;
    std::vector<std::vector<int>> runs;
};

// A run goes on while neighbours differ by one, and the order inside it is kept. In 2, 3, 4, 9, 8,
// 7 the jump from 4 to 9 cuts, while 9, 8, 7 stays one descending run.
const RunsCase kRunsCases[] = {
    { "empty_has_no_run", {}, {} },
    { "one_index_is_one_run", { 7 }, { { 7 } } },
    { "steps_of_one_up_and_down", { 2, 3, 4, 9, 8, 7 }, { { 2, 3, 4 }, { 9, 8, 7 } } },
    { "a_gap_of_two_cuts", { 1, 3 }, { { 1 }, { 3 } } },
};

class CollectionViewContiguousRunsTest : public testing::TestWithParam<RunsCase> {};

TEST_P(CollectionViewContiguousRunsTest, Cuts)
{
    EXPECT_EQ(CollectionViewCellSelectionManager::contiguousRuns(GetParam().indexes), GetParam().runs);
}

INSTANTIATE_TEST_SUITE_P(Cases, CollectionViewContiguousRunsTest, testing::ValuesIn(kRunsCases),
    [](const auto& row) { return std::string(row.param.name); });

struct ModeCase {
    const char* name;
    std::uint64_t flags;
    Mode mode;
};

// 0x120000 is the shift and command bits of the rows above set together, and the range mode wins.
const ModeCase kModeCases[] = {
    { "none_is_single", 0, Mode::single },
    { "shift_is_range", 0x20000, Mode::range },
    { "command_is_toggle", 0x100000, Mode::toggle },
    { "shift_wins_over_command", 0x120000, Mode::range },
    { "control_and_option_do_not_count", 0x40000 | 0x80000, Mode::single },
};

class CollectionViewSelectionModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(CollectionViewSelectionModeTest, FollowsTheModifiers)
{
    EXPECT_EQ(selectionModeForModifierFlags(GetParam().flags), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Cases, CollectionViewSelectionModeTest, testing::ValuesIn(kModeCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CollectionViewCellSelectionManagerDeathTest, MoreIndexesThanCellsStopsTheProcess)
{
    // The statement runs in a child process, which must die with this text on its standard error;
    // the test process itself carries on.
    EXPECT_DEATH(CollectionViewCellSelectionManager(1, { 0, 1 }), "Selection of 2 indexes for 1 cells");
}

} // namespace
