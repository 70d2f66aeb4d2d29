/*
 * Exercises the undo manager through a small text value that registers its own inverse on each
 * change. Draining the main queue stands for the end of a loop turn: it runs the scheduled close,
 * so changes between two drains form one undo step. The tests cover grouping, redo, disabled
 * registration, clearing, notices, and a close that runs after the manager is gone.
 */
#include <Platform/UndoManager.h>

#include "MainLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Platform::UndoManager;
using Platform::UndoNotice;

// A value whose setter registers its own inverse, the way the object store's
// change tracking does.
class UndoableText {
public:
    explicit UndoableText(UndoManager& undoManager)
        : m_undoManager(undoManager)
    {
    }

    void set(std::string text)
    {
        // Registers before assigning, so the action captures the old text. Undo calls set() again,
        // and that call registers the inverse redo needs. The action holds this, so the object has
        // to outlive any replay.
        m_undoManager.registerUndo([this, previous = m_text] { set(previous); });
        m_text = std::move(text);
    }
    const std::string& text() const { return m_text; }

private:
    UndoManager& m_undoManager;
    std::string m_text;
};

class UndoManagerTest : public testing::Test {
protected:
    // Runs the closes a test left queued while its manager still exists, so none reach the next
    // test.
    void TearDown() override { Platform::drainMainQueue(); }

    UndoManager undoManager;
    UndoableText text { undoManager };
};

TEST_F(UndoManagerTest, ChangesOfOneLoopTurnUndoTogether)
{
    text.set("a");
    Platform::drainMainQueue();
    text.set("b");
    text.set("c");
    Platform::drainMainQueue();

    ASSERT_TRUE(undoManager.canUndo());
    // Replays two inverses, "c" to "b" to "a"; the next undo takes the single change of the first
    // turn.
    undoManager.undo();
    EXPECT_EQ(text.text(), "a");
    undoManager.undo();
    EXPECT_EQ(text.text(), "");
    EXPECT_FALSE(undoManager.canUndo());
}

TEST_F(UndoManagerTest, UndoInTheSameTurnClosesTheOpenGroupFirst)
{
    text.set("a");
    EXPECT_TRUE(undoManager.canUndo());
    undoManager.undo();
    EXPECT_EQ(text.text(), "");
    EXPECT_EQ(undoManager.groupingLevel(), 0);
    Platform::drainMainQueue(); // the scheduled close finds nothing left to close
    EXPECT_TRUE(undoManager.canRedo());
}

TEST_F(UndoManagerTest, RedoReappliesAndANewChangeClearsRedo)
{
    text.set("a");
    Platform::drainMainQueue();
    text.set("b");
    Platform::drainMainQueue();

    undoManager.undo();
    EXPECT_EQ(text.text(), "a");
    undoManager.redo();
    EXPECT_EQ(text.text(), "b");
    undoManager.undo();
    undoManager.undo();
    EXPECT_EQ(text.text(), "");
    undoManager.redo();
    EXPECT_EQ(text.text(), "a");
    EXPECT_TRUE(undoManager.canRedo());

    // One redo group, the one for "b", is still waiting here; the new change drops it.
    text.set("z");
    EXPECT_FALSE(undoManager.canRedo());
    Platform::drainMainQueue();
    undoManager.undo();
    EXPECT_EQ(text.text(), "a");
}

TEST_F(UndoManagerTest, DisabledRegistrationRecordsNothingAndNests)
{
    undoManager.disableUndoRegistration();
    undoManager.disableUndoRegistration();
    text.set("a");
    undoManager.enableUndoRegistration();
    // Two disables and one enable leave the count at 1, so this change is not recorded either.
    text.set("b");
    EXPECT_FALSE(undoManager.isUndoRegistrationEnabled());
    undoManager.enableUndoRegistration();
    EXPECT_TRUE(undoManager.isUndoRegistrationEnabled());
    Platform::drainMainQueue();
    EXPECT_FALSE(undoManager.canUndo());

    text.set("c");
    Platform::drainMainQueue();
    undoManager.undo();
    // The inverse captured the text as it was, including the unrecorded change to "b", so undo
    // stops there.
    EXPECT_EQ(text.text(), "b");
}

TEST_F(UndoManagerTest, RemoveAllActionsEmptiesBothStacksAndTheOpenGroup)
{
    text.set("a");
    Platform::drainMainQueue();
    text.set("b");
    Platform::drainMainQueue();
    undoManager.undo();
    text.set("c"); // open group, not yet closed
    undoManager.removeAllActions();
    EXPECT_FALSE(undoManager.canUndo());
    EXPECT_FALSE(undoManager.canRedo());
    Platform::drainMainQueue();
    // Checked again after the drain because the group was still open: closing it empty must not
    // add an undo step.
    EXPECT_FALSE(undoManager.canUndo());
}

TEST_F(UndoManagerTest, ManualGroupsWithoutEventGrouping)
{
    undoManager.setGroupsByEvent(false);
    undoManager.beginUndoGrouping();
    text.set("a");
    undoManager.beginUndoGrouping();
    text.set("b");
    undoManager.endUndoGrouping();
    EXPECT_EQ(undoManager.groupingLevel(), 1);
    undoManager.endUndoGrouping();
    // One undo reverts both changes, as the inner group joined the outer. The inverses register
    // with no group open, which a replay allows even without event grouping.
    undoManager.undo();
    EXPECT_EQ(text.text(), "");
}

TEST_F(UndoManagerTest, PostsNoticesInOrder)
{
    std::vector<UndoNotice> notices;
    auto subscription = undoManager.observe([&](UndoNotice notice) { notices.push_back(notice); });
    text.set("a");
    Platform::drainMainQueue();
    undoManager.undo();
    undoManager.redo();
    // Undo and redo add no group notices, because a replay collects its inverses without opening a
    // group.
    EXPECT_EQ(notices, (std::vector<UndoNotice> { UndoNotice::DidOpenGroup, UndoNotice::DidCloseGroup,
                           UndoNotice::WillUndo, UndoNotice::DidUndo, UndoNotice::WillRedo, UndoNotice::DidRedo }));

    subscription.cancel();
    undoManager.undo();
    EXPECT_EQ(notices.size(), 6u);
}

TEST_F(UndoManagerTest, ObserverMayCancelItselfWhileNotified)
{
    int calls = 0;
    // Declared before the observer is registered, so the lambda can capture it by reference and
    // cancel it.
    Platform::AnyCancellable subscription;
    subscription = undoManager.observe([&](UndoNotice) {
        ++calls;
        subscription.cancel();
    });
    text.set("a");
    Platform::drainMainQueue();
    // The turn posts an open and a close notice; the observer cancels on the first and misses the
    // second.
    EXPECT_EQ(calls, 1);
}

TEST(UndoManagerLifetime, ScheduledCloseAfterDestructionIsHarmless)
{
    {
        // A local manager instead of the fixture's, so it is destroyed while its close is still
        // queued. The drain then runs that callback, whose token no longer yields a manager.
        UndoManager undoManager;
        undoManager.registerUndo([] {});
    }
    Platform::drainMainQueue();
    SUCCEED();
}

} // namespace
