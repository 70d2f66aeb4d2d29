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
    std::shared_ptr<DirectZorirAction> action(TolvanCore::RestoreOptions options = {})
    {
        return DirectZorirAction::make(options, defaults, scheduler);
    }
    std::function<void()> completion()
    {
        return [this] { log.push_back("completion"); };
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
        scheduler.advance(DirectZorirAction::kDelay - Platform::Duration(0.01));
        EXPECT_THAT(log, ElementsAre("caller goes on")) << "nothing before 0.15 s";

        scheduler.advance(Platform::Duration(0.01));
        EXPECT_THAT(log, ElementsAre("caller goes on", "write", "keystroke v", "completion"));
        ASSERT_EQ(keys->postedKeystrokes().size(), 1U);
        EXPECT_EQ(keys->postedKeystrokes()[0].modifiers, Platform::KeyModifiers::Control);
        EXPECT_EQ(clipboard->lastWrittenItems().size(), 1U);
        EXPECT_EQ(scheduler.activeTimerCount(), 0U);
        EXPECT_TRUE(Settings::read(*defaults, Settings::enableDirectZorir())) << "left to the caller";
    });
}

TEST_F(DirectZorirActionTest, NothingWrittenPostsNoKeystrokeButCompletes)
{
    withStore([&] {
        // Empty text composes to nothing the clipboard would take.
        action()->perform({ text("") }, completion());
        scheduler.advance(DirectZorirAction::kDelay);
        EXPECT_THAT(log, ElementsAre("completion"));
        EXPECT_TRUE(keys->postedKeystrokes().empty());
    });
}

struct UntrustedCase {
    const char* name;
    ZorirToOtherAppsResult answer;
    EventLog expected;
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
    keys->setCanPostEvents(false);
    presenter->zorirAnswer = row.answer;
    withStore([&] {
        action()->perform({ text("hello") }, completion());
        EXPECT_EQ(log, row.expected) << "the copy is not delayed";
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
