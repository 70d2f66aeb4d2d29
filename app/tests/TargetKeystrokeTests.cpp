/*
 * Checks when and how the accessibility service posts a copy or zorir keystroke to a target
 * window. A test sets the keys that are held and asks for a keystroke, then advances a manual
 * scheduler and looks at the keystrokes the fake recorded and the statuses given to the
 * completion. The service posts on a later turn, waits while keys that would disturb the keystroke
 * are down, and stops waiting after a bound. It reports an error if the window is no longer
 * active.
 */
#include <TolvanAccessibilityAccess/AccessibilityServiceImpl.h>

#include <Platform/KeyEventsError.h>

#include <FakeClock.h>
#include <FakeKeyEvents.h>
#include <ManualScheduler.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TolvanAccessibilityAccess {
namespace {

using Platform::FakeKeyEvents;
using Platform::KeyModifiers;

// Keystrokes for one window, with the key map, the clock and the window's
// activity in the test's hands.
class TargetKeystrokeTest : public testing::Test {
protected:
    KeystrokeTarget target(bool isTerminalEmulator = false)
    {
        // The activity is read through a callback each time the service asks, so a test can change
        // the answer after the request was made.
        return KeystrokeTarget { 42, isTerminalEmulator, [this] { return m_isTargetActive; } };
    }

    KeystrokeCompletion record()
    {
        // Statuses are collected rather than overwritten, so a completion that ran twice would
        // show as two entries.
        return [this](Platform::Status status) { m_results.push_back(std::move(status)); };
    }

    // Advancing by 0 runs what is already due without letting any time pass.
    void advance(double seconds) { m_scheduler.advance(Platform::Duration(seconds)); }

    std::vector<FakeKeyEvents::PostedKeystroke> posted() const { return m_keyEvents->postedKeystrokes(); }

    // Declaration order matters: the scheduler is built on the clock and the service on the
    // scheduler, and destruction runs the other way, so the service goes first.
    Platform::FakeClock m_clock;
    Platform::ManualScheduler m_scheduler { m_clock };
    std::shared_ptr<FakeKeyEvents> m_keyEvents = std::make_shared<FakeKeyEvents>();
    std::unique_ptr<AccessibilityServiceImpl> m_service
        = std::make_unique<AccessibilityServiceImpl>(m_keyEvents, m_scheduler);
    bool m_isTargetActive { true };
    std::vector<Platform::Status> m_results;
};

struct KeystrokeCase {
    const char* name;
    bool isZorir;
    bool isTerminalEmulator;
    // Held when the keystroke is asked for, and never let go.
    KeyModifiers held;
    char32_t character;
    // Control alone for an ordinary window, Control with Shift for a terminal emulator.
    KeyModifiers modifiers;
};

const KeystrokeCase kKeystrokeCases[] = {
    { "zorir_is_ctrl_v", true, false, KeyModifiers::None, U'v', KeyModifiers::Control },
    { "copy_is_ctrl_c", false, false, KeyModifiers::None, U'c', KeyModifiers::Control },
    { "terminal_zorir_is_ctrl_shift_v", true, true, KeyModifiers::None, U'v',
        KeyModifiers::Control | KeyModifiers::Shift },
    { "terminal_copy_is_ctrl_shift_c", false, true, KeyModifiers::None, U'c',
        KeyModifiers::Control | KeyModifiers::Shift },
    // Pressed by the keystroke anyway: nothing to wait for.
    { "held_ctrl_does_not_wait", true, false, KeyModifiers::Control, U'v', KeyModifiers::Control },
    { "held_shift_in_a_terminal_does_not_wait", true, true, KeyModifiers::Shift, U'v',
        KeyModifiers::Control | KeyModifiers::Shift },
};

class TargetKeystrokeChoiceTest : public TargetKeystrokeTest, public testing::WithParamInterface<KeystrokeCase> {};

TEST_P(TargetKeystrokeChoiceTest, PostsTheWindowsKeystrokeOnTheNextTurn)
{
    const KeystrokeCase& row = GetParam();
    // Set before the request, so the service's first look at the keys already sees them.
    m_keyEvents->setHeldModifiers(row.held);
    if (row.isZorir)
        m_service->postZorirKeystroke(target(row.isTerminalEmulator), record());
    else
        m_service->postCopyKeystroke(target(row.isTerminalEmulator), record());
    EXPECT_TRUE(posted().empty()) << "never inside the call";
    EXPECT_TRUE(m_results.empty());

    advance(0);
    ASSERT_EQ(posted().size(), 1U);
    EXPECT_EQ(posted()[0].character, row.character);
    EXPECT_EQ(posted()[0].modifiers, row.modifiers);
    ASSERT_EQ(m_results.size(), 1U);
    EXPECT_TRUE(m_results[0].hasValue());
}

INSTANTIATE_TEST_SUITE_P(Cases, TargetKeystrokeChoiceTest, testing::ValuesIn(kKeystrokeCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(TargetKeystrokeTest, WaitsForTheUsersShiftToComeUp)
{
    // Shift is not part of Ctrl+V for an ordinary window, so it has to come up first. For a
    // terminal the same held Shift causes no wait.
    m_keyEvents->setHeldModifiers(KeyModifiers::Shift);
    m_service->postZorirKeystroke(target(), record());
    advance(0);
    advance(0.3);
    EXPECT_TRUE(posted().empty());
    EXPECT_GT(m_keyEvents->heldModifiersCallCount(), 10) << "the key map is polled";

    m_keyEvents->setHeldModifiers(KeyModifiers::None);
    // One poll interval after the release is enough for the post.
    advance(AccessibilityServiceImpl::kModifierPollInterval.count());
    ASSERT_EQ(posted().size(), 1U);
    EXPECT_EQ(posted()[0].modifiers, KeyModifiers::Control);
    EXPECT_EQ(m_results.size(), 1U);
}

// Super+Shift+C let go of modifiers first: the shortcut's grab lasts until
// its C is up, and a copy posted before would go to Tolvan, not the window.
TEST_F(TargetKeystrokeTest, WaitsForTheShortcutsKeyToComeUpAfterItsModifiers)
{
    // No modifier is held here, so the other key alone must keep the copy back.
    m_keyEvents->setNonModifierKeyHeld(true);
    m_service->postCopyKeystroke(target(), record());
    advance(0);
    advance(0.3);
    EXPECT_TRUE(posted().empty());

    m_keyEvents->setNonModifierKeyHeld(false);
    advance(AccessibilityServiceImpl::kModifierPollInterval.count());
    ASSERT_EQ(posted().size(), 1U);
    EXPECT_EQ(posted()[0].character, U'c');
    ASSERT_EQ(m_results.size(), 1U);
    EXPECT_TRUE(m_results[0].hasValue());
}

TEST_F(TargetKeystrokeTest, GivesUpWaitingAfterTheBoundAndPosts)
{
    // Neither key is let go in this test, so only the bound can end the wait. Nothing is posted by
    // 0.9 seconds and the keystroke is there by 1.1. It carries Control alone, although Super and
    // Shift are still down.
    m_keyEvents->setHeldModifiers(KeyModifiers::Super | KeyModifiers::Shift);
    m_service->postZorirKeystroke(target(), record());
    advance(0);
    advance(0.9);
    EXPECT_TRUE(posted().empty());
    advance(0.2);
    ASSERT_EQ(posted().size(), 1U);
    EXPECT_EQ(posted()[0].modifiers, KeyModifiers::Control);
}

TEST_F(TargetKeystrokeTest, WindowNoLongerActivePostsNothing)
{
    m_keyEvents->setHeldModifiers(KeyModifiers::Shift);
    m_service->postZorirKeystroke(target(), record());
    advance(0.1);
    // The window was active when the keystroke was asked for and loses that during the wait.
    // Releasing Shift then ends the wait, and the completion gets a single error instead of a
    // keystroke landing in another window.
    m_isTargetActive = false;
    m_keyEvents->setHeldModifiers(KeyModifiers::None);
    advance(0.1);
    EXPECT_TRUE(posted().empty());
    ASSERT_EQ(m_results.size(), 1U);
    ASSERT_FALSE(m_results[0].hasValue());
    EXPECT_TRUE(Platform::hasCode(m_results[0].error(), Platform::KeyEventsErrorCode::TargetNotActive));
}

TEST_F(TargetKeystrokeTest, ServiceGoneEndsTheWaitWithoutAnAnswer)
{
    m_keyEvents->setHeldModifiers(KeyModifiers::Shift);
    m_service->postZorirKeystroke(target(), record());
    advance(0.1);
    // Destroying the service must also end its polling. Two seconds pass both the key release and
    // the longest wait, so a poll left running would have posted or answered by then.
    m_service.reset();
    m_keyEvents->setHeldModifiers(KeyModifiers::None);
    advance(2);
    EXPECT_TRUE(posted().empty());
    EXPECT_TRUE(m_results.empty());
}

} // namespace
} // namespace TolvanAccessibilityAccess
