/*
 * Checks the action that writes items to the clipboard and then sends a paste keystroke to the
 * window the user works in. A test calls perform() and moves the manual scheduler past kDelay,
 * which brings the write and the deactivation; it then plays the window manager's answer, and the
 * keystroke or the "Copied" display follows from that. When key events cannot be posted, the
 * access screens are asked at once instead, and neither keystroke nor completion comes.
 */
#include <TolvanApp/DirectZorirAction.h>

#include <TolvanApp/SettingsKeys.h>

#include "ItemActionTestSupport.h"

#include <gmock/gmock.h>

namespace Tolvan {
namespace {

using ItemActionTesting::EventLog;
using TolvanAccessibilityAccess::ZorirToOtherAppsResult;
using testing::ElementsAre;

class DirectZorirActionTest : public ItemActionTesting::ItemActionTest {
protected:
    // Uses the fixture's defaults and scheduler, so a test can read the settings the action
    // changes and decide when its delay ends.
    std::shared_ptr<DirectZorirAction> action(TolvanCore::RestoreOptions options = {})
    {
        return DirectZorirAction::make(options, defaults, scheduler);
    }
    std::function<void()> completion()
    {
        return [this] { log.push_back("completion"); };
    }
    // The window manager's answer, then the keystroke's wait on the key map.
    void windowManagerAnswers(bool becameActive)
    {
        // Call this only once kDelay has passed and something was written: before that no
        // deactivation has been asked for, so there is nothing to answer.
        ASSERT_TRUE(windows->answerDeactivation(becameActive));
        scheduler.advance(Platform::Duration(0.1));
    }
};

TEST_F(DirectZorirActionTest, WritesPostsAndCompletesAfterTheDelayInOrder)
{
    withStore([&] {
        TolvanCore::TextSnippet* item = text("hello");
        {
            // The caller lets go of the action at once: the scheduled step keeps it.
            action()->perform({ item }, completion());
        }
        log.push_back("caller goes on");
        // 0.15 - 0.01 = 0.14 s, just short of the delay. The next step of 0.01 s reaches it
        // exactly, which pins the delay from both sides.
        scheduler.advance(DirectZorirAction::kDelay - Platform::Duration(0.01));
        EXPECT_THAT(log, ElementsAre("caller goes on")) << "nothing before 0.15 s";

        scheduler.advance(Platform::Duration(0.01));
        EXPECT_THAT(log, ElementsAre("caller goes on", "write", "deactivate"))
            << "no keystroke before the window is confirmed active";
        windowManagerAnswers(true);
        EXPECT_THAT(log, ElementsAre("caller goes on", "write", "deactivate", "keystroke v", "completion"));
        ASSERT_EQ(keys->postedKeystrokes().size(), 1U);
        EXPECT_EQ(keys->postedKeystrokes()[0].modifiers, Platform::KeyModifiers::Control);
        EXPECT_EQ(clipboard->lastWrittenItems().size(), 1U);
        // Once the completion has been called, no timer may be left that could act later.
        EXPECT_EQ(scheduler.activeTimerCount(), 0U);
        EXPECT_TRUE(Settings::read(*defaults, Settings::enableDirectZorir())) << "left to the caller";
    });
}

// The same paste sequence as the panel's: the window the user works in,
// its terminal rule, and "Copied" when it never came back.
struct TargetCase {
    // Becomes part of the test's name, where googletest takes only letters, digits and
    // underscores.
    const char* name;
    bool isTerminal;
    bool becameActive;
    EventLog expected; // after the write and the deactivation
    // Compared only when becameActive is true; otherwise the test expects no keystroke at all, so
    // the value in that row is not looked at.
    Platform::KeyModifiers modifiers;
};

const TargetCase kTargetCases[] = {
    { "editor_gets_ctrl_v", false, true, { "keystroke v", "completion" }, Platform::KeyModifiers::Control },
    { "terminal_gets_ctrl_shift_v", true, true, { "keystroke v", "completion" },
        Platform::KeyModifiers::Control | Platform::KeyModifiers::Shift },
    { "window_never_active_shows_copied", false, false, { "osd checkmark Copied", "completion" },
        Platform::KeyModifiers {} },
};

class DirectZorirTargetTest
    : public DirectZorirActionTest
    , public testing::WithParamInterface<TargetCase> { };

TEST_P(DirectZorirTargetTest, TypesIntoTheRememberedWindowOnly)
{
    const TargetCase& row = GetParam();
    Platform::RunningApplication application;
    application.bundleIdentifier = "org.example.Application";
    application.isTerminalEmulator = row.isTerminal;
    // Replaces the editor that the fixture remembers, keeping the same window ID, and has to come
    // before perform() for the row's terminal rule to count.
    windows->setRememberedWindow(kUserWindow, application);
    withStore([&] {
        action()->perform({ text("hello") }, completion());
        scheduler.advance(DirectZorirAction::kDelay);
        // Drops "write" and "deactivate", which the expected entries of a row leave out.
        log.clear();
        windowManagerAnswers(row.becameActive);
        EXPECT_EQ(log, row.expected);
        if (row.becameActive) {
            ASSERT_EQ(keys->postedKeystrokes().size(), 1U);
            EXPECT_EQ(keys->postedKeystrokes()[0].modifiers, row.modifiers);
        } else {
            EXPECT_TRUE(keys->postedKeystrokes().empty());
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Windows, DirectZorirTargetTest, testing::ValuesIn(kTargetCases),
    [](const testing::TestParamInfo<TargetCase>& row) { return std::string(row.param.name); });

TEST_F(DirectZorirActionTest, NothingWrittenPostsNoKeystrokeButCompletes)
{
    withStore([&] {
        // Empty text composes to nothing the clipboard would take.
        action()->perform({ text("") }, completion());
        // No window manager's answer is played: with nothing written, the log shows no
        // deactivation that could be answered, and the completion comes without one.
        scheduler.advance(DirectZorirAction::kDelay);
        EXPECT_THAT(log, ElementsAre("completion"));
        EXPECT_TRUE(keys->postedKeystrokes().empty());
    });
}

// One answer to the access screen, with the whole log it must lead to and the state of the setting
// afterwards.
struct UntrustedCase {
    const char* name;
    ZorirToOtherAppsResult answer;
    EventLog expected;
    // The setting starts switched on through the registered defaults, so false means that the
    // answer turned it off.
    bool directZorirAfter;
};

const UntrustedCase kUntrustedCases[] = {
    { "copy_copies_at_once", ZorirToOtherAppsResult::copyToClipboard(false), { "ask zorir-to-other-apps", "write" },
        true },
    { "copy_without_asking_again_turns_direct_zorir_off", ZorirToOtherAppsResult::copyToClipboard(true),
        { "ask zorir-to-other-apps", "write" }, false },
    { "enable_access_writes_nothing", ZorirToOtherAppsResult::enableAccessibilityAccess(),
        { "ask zorir-to-other-apps", "ask enable-access" }, true },
};

class DirectZorirUntrustedTest
    : public DirectZorirActionTest
    , public testing::WithParamInterface<UntrustedCase> { };

TEST_P(DirectZorirUntrustedTest, AsksAndNeverPastesOrCompletes)
{
    const UntrustedCase& row = GetParam();
    // The fake now reports that keystrokes cannot be posted, which sends the action to the
    // presenter instead of the delayed paste.
    keys->setCanPostEvents(false);
    presenter->zorirAnswer = row.answer;
    withStore([&] {
        action()->perform({ text("hello") }, completion());
        EXPECT_EQ(log, row.expected) << "the copy is not delayed";
        // One second is far past the 0.15 s delay, so a paste or completion scheduled in spite of
        // the answer would show up in the log.
        scheduler.advance(Platform::Duration(1));
        EXPECT_EQ(log, row.expected);
        EXPECT_TRUE(keys->postedKeystrokes().empty());
        EXPECT_EQ(Settings::read(*defaults, Settings::enableDirectZorir()), row.directZorirAfter);
    });
}

INSTANTIATE_TEST_SUITE_P(Answers, DirectZorirUntrustedTest, testing::ValuesIn(kUntrustedCases),
    [](const testing::TestParamInfo<UntrustedCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace Tolvan
