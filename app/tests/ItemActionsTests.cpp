#include <TolvanApp/ItemActions.h>

#include <TolvanApp/SettingsKeys.h>

#include "ItemActionTestSupport.h"

#include <gmock/gmock.h>

#include <QImage>
#include <QUrl>

namespace Tolvan {
namespace {

using ItemActionTesting::EventLog;
using TolvanAccessibilityAccess::ZorirToOtherAppsResult;
using testing::ElementsAre;
using testing::IsEmpty;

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

// -- CopyAction --

TEST_F(DirectZorirActionTest, CopyActionShowsCopiedOnceWritten)
{
    withStore([&] {
        CopyAction copy(TolvanCore::RestoreOptions {});
        copy.perform({ text("hello") }, completion());
        EXPECT_THAT(log, ElementsAre("write", "osd checkmark Copied", "completion"));

        log.clear();
        copy.perform({ text("") }, completion());
        EXPECT_THAT(log, IsEmpty()) << "a write that failed is not shown as a copy";
    });
}

// -- ShareAction --

class RecordingSharingService final : public SharingService {
public:
    QString title() const override { return QStringLiteral("Recorder"); }
    QIcon icon() const override { return {}; }
    void perform(const std::vector<QVariant>& items) override { shared.push_back(items); }
    std::vector<std::vector<QVariant>> shared;
};

TEST_F(DirectZorirActionTest, ShareActionHandsOnlyTheFirstItemOver)
{
    withStore([&] {
        auto service = std::make_shared<RecordingSharingService>();
        ShareAction share(service);
        share.perform({});
        EXPECT_TRUE(service->shared.empty());
        EXPECT_EQ(share.snippet(), nullptr);

        TolvanCore::TextSnippet* first = text("first");
        share.perform({ first, text("second") });
        ASSERT_EQ(service->shared.size(), 1U);
        ASSERT_EQ(service->shared[0].size(), 1U);
        EXPECT_EQ(service->shared[0][0].toString(), QStringLiteral("first"));
        EXPECT_EQ(share.snippet(), first);
    });
}

} // namespace
} // namespace Tolvan
