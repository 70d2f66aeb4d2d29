/*
 * Checks that the tab bar's model keeps its selected list and selected index in agreement while
 * pinboards are created, moved, deleted and stepped through. Each test runs its body inside
 * withStore, builds a model on the fixture's scheduler and compares list pointers, with the
 * history expected at index 0 of a new model. Tests that change the lists drain the main queue
 * before they read the selection, and the rename delay is driven by advancing the scheduler by
 * hand. The deletion and stepping rules are tables of cases, each run as a test of its own.
 */
#include <TolvanApp/Tabs/TabBarViewModel.h>

#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/Pinboard.h>

#include "../ItemActionTestSupport.h"

#include <gmock/gmock.h>

#include <optional>
#include <vector>

namespace Tolvan {
namespace {

using testing::ElementsAre;

class TabBarViewModelTest : public ItemActionTesting::ItemActionTest {
protected:
    // The history and `count` empty pinboards "1", "2", ... behind it.
    std::vector<TolvanCore::SnippetList*> makeLists(TabBarViewModel& model, int count)
    {
        // Positions here match the model's indices after creation: the history is 0 and pinboard
        // "3" is lists[3]. A test that moves or deletes a list must not rely on that match
        // afterwards.
        std::vector<TolvanCore::SnippetList*> lists { &history() };
        for (int index = 1; index <= count; ++index)
            lists.push_back(model.createPinboard(QString::number(index), Qt::red));
        // One drain after the whole batch lets the work queued by the creations run before a
        // caller selects by index.
        Platform::drainMainQueue();
        return lists;
    }

    static TolvanCore::Pinboard& pinboardAt(TabBarViewModel& model, std::int64_t index)
    {
        // The reference cast throws std::bad_cast if the list at this index is not a pinboard, so
        // a wrong index stops the test instead of deleting something else.
        return dynamic_cast<TolvanCore::Pinboard&>(*model.lists()->elementAtIndex(index));
    }
};

TEST_F(TabBarViewModelTest, NewModelSelectsTheHistoryAndKnowsItsIndex)
{
    withStore([&] {
        TabBarViewModel model(&scheduler);
        EXPECT_EQ(model.selectedList.value(), &history());
        EXPECT_EQ(model.selectedIndex(), 0);
    });
}

struct DeletionCase {
    const char* name;
    int pinboards; // behind the history
    std::int64_t selected;
    // Counted in the lists left after the deletion, not in those before it.
    std::int64_t expectedIndex;
};

// With four pinboards the order is history, 1, 2, 3, 4. Deleting index 3 leaves pinboard "4" at
// index 3, so the index stays and the list changes. Deleting index 4 leaves nothing at that place,
// so the selection falls back to index 3.
const DeletionCase kDeletionCases[] = {
    { "middle_selects_the_list_taking_its_place", 4, 3, 3 },
    { "last_selects_the_new_last", 4, 4, 3 },
    { "only_pinboard_selects_the_history", 1, 1, 0 },
};

class TabBarViewModelDeletionTest
    : public TabBarViewModelTest
    , public testing::WithParamInterface<DeletionCase> { };

TEST_P(TabBarViewModelDeletionTest, DeletingTheSelectedListKeepsTheSelectionValid)
{
    const DeletionCase& row = GetParam();
    withStore([&] {
        TabBarViewModel model(&scheduler);
        auto lists = makeLists(model, row.pinboards);
        model.select(*lists[static_cast<std::size_t>(row.selected)]);
        ASSERT_EQ(model.selectedIndex(), row.selected);

        // The callback would ask the user to confirm. Nothing was put in the pinboard, so a call
        // to it is a failure.
        model.deletePinboard(pinboardAt(model, row.selected), [](const auto&) { FAIL() << "an empty pinboard asks"; });
        Platform::drainMainQueue();

        const std::size_t expected = static_cast<std::size_t>(row.expectedIndex);
        // The expected order is worked out from the pointers noted earlier. The deleted list's
        // pointer is erased without being followed, as the list may be gone by now.
        auto remaining = lists;
        remaining.erase(remaining.begin() + row.selected);
        EXPECT_EQ(model.selectedList.value(), remaining[expected]);
        EXPECT_EQ(model.selectedIndex(), row.expectedIndex);
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, TabBarViewModelDeletionTest, testing::ValuesIn(kDeletionCases),
    [](const testing::TestParamInfo<DeletionCase>& row) { return std::string(row.param.name); });

TEST_F(TabBarViewModelTest, ChangesElsewhereKeepTheSelectedListAndFollowItsIndex)
{
    withStore([&] {
        TabBarViewModel model(&scheduler);
        auto lists = makeLists(model, 3);
        model.select(*lists[2]);
        // The order becomes 2, history, 1, 3, so the selected list stays the same while its index
        // drops from 2 to 0.
        model.moveList(*lists[2], 0);
        Platform::drainMainQueue();
        EXPECT_EQ(model.selectedList.value(), lists[2]);
        EXPECT_EQ(model.selectedIndex(), 0);

        // The move only reordered the lists in front of index 3, so pinboard "3" is still there.
        // It lies behind the selection, and removing it must leave the index at 0.
        model.deletePinboard(pinboardAt(model, 3), [](const auto&) {});
        Platform::drainMainQueue();
        EXPECT_EQ(model.selectedList.value(), lists[2]);
        EXPECT_EQ(model.selectedIndex(), 0);
    });
}

struct StepCase {
    const char* name;
    int pinboards;
    std::int64_t selected;
    bool forward;
    std::int64_t expectedIndex;
};

// Two pinboards make three lists, with indices 0 to 2: next from 2 gives 0, and previous from 0
// gives 2.
const StepCase kStepCases[] = {
    { "next_from_the_middle", 2, 1, true, 2 },
    { "next_wraps_from_last_to_first", 2, 2, true, 0 },
    { "previous_from_the_middle", 2, 1, false, 0 },
    { "previous_wraps_from_first_to_last", 2, 0, false, 2 },
    { "next_on_one_list_stays", 0, 0, true, 0 },
    { "previous_on_one_list_stays", 0, 0, false, 0 },
};

class TabBarViewModelStepTest
    : public TabBarViewModelTest
    , public testing::WithParamInterface<StepCase> { };

TEST_P(TabBarViewModelStepTest, StepsWithWrapAround)
{
    const StepCase& row = GetParam();
    withStore([&] {
        TabBarViewModel model(&scheduler);
        auto lists = makeLists(model, row.pinboards);
        model.select(*lists[static_cast<std::size_t>(row.selected)]);
        std::vector<TolvanCore::SnippetList*> published;
        // A new subscriber first receives the current value. Dropping it leaves only what the step
        // itself publishes.
        Platform::AnyCancellable watching
            = model.selectedList.publisher().dropFirst().sink([&](auto* list) { published.push_back(list); });

        row.forward ? model.selectNext() : model.selectPrevious();

        EXPECT_EQ(model.selectedIndex(), row.expectedIndex);
        // Exactly one value is expected per step, even with a single list, where the history is
        // published again although the selection did not change.
        EXPECT_THAT(published, ElementsAre(lists[static_cast<std::size_t>(row.expectedIndex)]));
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, TabBarViewModelStepTest, testing::ValuesIn(kStepCases),
    [](const testing::TestParamInfo<StepCase>& row) { return std::string(row.param.name); });

TEST_F(TabBarViewModelTest, WithoutAnIndexStepsChangeNothing)
{
    withStore([&] {
        TabBarViewModel model(&scheduler);
        auto lists = makeLists(model, 2);
        // The list and the index are set apart on purpose, to reach a state with a selected list
        // but no index to step from.
        model.selectedList.set(lists[1]);
        model.setSelectedIndex(std::nullopt);

        model.selectNext();
        model.selectPrevious();

        EXPECT_EQ(model.selectedList.value(), lists[1]);
        EXPECT_EQ(model.selectedIndex(), std::nullopt);
    });
}

TEST_F(TabBarViewModelTest, CreatingAPinboardKeepsTheSelectionAndAsksForARenameLater)
{
    withStore([&] {
        // Held by pointer so that the test can destroy the model while a rename is still pending.
        auto model = std::make_unique<TabBarViewModel>(&scheduler);
        std::vector<TolvanCore::SnippetList*> renamed;
        Platform::AnyCancellable watching
            = model->beginEditingListSubject.publisher().sink([&](auto* list) { renamed.push_back(list); });

        TolvanCore::Pinboard* made = model->createPinboardAndRename();
        Platform::drainMainQueue();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->name(), "Untitled");
        EXPECT_EQ(model->firstIndexOf(made), 1);
        EXPECT_EQ(model->selectedList.value(), &history());
        EXPECT_EQ(model->selectedIndex(), 0);

        // The request is due at 0.2 seconds: nothing at 0.19, and the remaining 0.01 brings it.
        scheduler.advance(Platform::Duration(0.19));
        EXPECT_TRUE(renamed.empty());
        scheduler.advance(Platform::Duration(0.01));
        EXPECT_THAT(renamed, ElementsAre(made));

        // A model gone before the delay ends asks nothing.
        model->createPinboardAndRename();
        model.reset();
        // Well past the 0.2 second delay, so a request that outlived the model would show up as a
        // second entry.
        scheduler.advance(Platform::Duration(1));
        EXPECT_EQ(renamed.size(), 1u);
    });
}

} // namespace
} // namespace Tolvan
