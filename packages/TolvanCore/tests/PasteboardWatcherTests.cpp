#include <TolvanCore/Pasteboard.h>

#include <TolvanCore/PasteboardWriter.h>

#include "CapturingLogSink.h"
#include "FakeClock.h"
#include "FakeWorkspace.h"
#include "InMemoryPasteboard.h"
#include "MainLoop.h"
#include "ManualScheduler.h"

#include <Platform/PasteboardError.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace TolvanCore {
namespace {

using Platform::SystemPasteboardItem;

// Remembers what the watcher asked and told; answers `skip`.
class RecordingDelegate final : public PasteboardDelegate {
public:
    bool shouldSkipChange(const QStringList& types, const std::optional<Platform::ApplicationIdentity>& owner) override
    {
        questions.push_back(types);
        owners.push_back(owner);
        return skip;
    }
    void didReadItems(Pasteboard& pasteboard) override
    {
        reads.push_back(pasteboard.cachedItems());
        tokens.push_back(pasteboard.lastChangeToken());
    }

    bool skip = false;
    std::vector<QStringList> questions;
    std::vector<std::optional<Platform::ApplicationIdentity>> owners;
    std::vector<std::vector<PasteboardItem>> reads;
    std::vector<std::int64_t> tokens;
};

Platform::RunningApplication application(const char* bundleIdentifier)
{
    return Platform::FakeWorkspace::application(QString::fromUtf8(bundleIdentifier));
}

class PasteboardWatcherTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_workspace->setFrontApplication(application("org.example.Editor"));
        m_watcher = std::make_unique<Pasteboard>(0, m_system, m_workspace, m_scheduler);
        m_watcher->setDelegate(&m_delegate);
    }

    void TearDown() override
    {
        m_watcher.reset();
        Platform::drainMainQueue();
    }

    // Lets time pass on the timers, then lets any reading answer.
    void advance(double seconds)
    {
        m_scheduler.advance(Platform::Duration(seconds));
        Platform::drainMainQueue();
    }

    void copy(std::vector<SystemPasteboardItem> items) { m_system->setItems(std::move(items)); }

    std::shared_ptr<Platform::InMemoryPasteboard> m_system = std::make_shared<Platform::InMemoryPasteboard>(7);
    std::shared_ptr<Platform::FakeWorkspace> m_workspace = std::make_shared<Platform::FakeWorkspace>();
    Platform::FakeClock m_clock;
    Platform::ManualScheduler m_scheduler { m_clock };
    RecordingDelegate m_delegate;
    std::unique_ptr<Pasteboard> m_watcher;
};

TEST_F(PasteboardWatcherTest, StartsFromTheSavedTokenOrTheCurrentCount)
{
    EXPECT_EQ(m_watcher->lastChangeToken(), 7);
    Pasteboard saved(3, m_system, m_workspace, m_scheduler);
    EXPECT_EQ(saved.lastChangeToken(), 3);
    EXPECT_FALSE(saved.isPolling());
}

TEST_F(PasteboardWatcherTest, ABurstOfCopiesIsReadOnceAfterTheLastPollThatSawIt)
{
    m_watcher->startPolling();
    copy({ { { "public.utf8-plain-text", "first" } } });
    advance(0.25); // the poll sees the first copy
    advance(0.1);
    copy({ { { "public.utf8-plain-text", "second" } } });
    advance(0.15); // the next poll sees the second and moves the read
    advance(0.25);
    EXPECT_TRUE(m_delegate.reads.empty()) << "read before 0.3 s after the last poll that saw a change";
    advance(0.05);

    ASSERT_EQ(m_delegate.reads.size(), 1u);
    ASSERT_EQ(m_delegate.reads[0].size(), 1u);
    EXPECT_EQ(m_delegate.reads[0][0].string(), "second");
    EXPECT_EQ(m_delegate.tokens[0], m_system->changeCount());
    advance(2);
    EXPECT_EQ(m_delegate.reads.size(), 1u);
}

// The URI lists of a copy are read only once the delegate took it; the
// delegate is then asked again with the link types they gave.
TEST_F(PasteboardWatcherTest, LinksAreReadOnlyForATakenCopyAndJudgedAgain)
{
    m_system->setListsLinksLater(true);
    m_watcher->startPolling();
    m_delegate.skip = true;
    copy({ { { "public.utf8-plain-text", "a.txt" }, { "public.file-url", "file:///tmp/a.txt" } } });
    advance(1);
    EXPECT_EQ(m_delegate.questions, (std::vector<QStringList> { { "public.utf8-plain-text" } }));
    EXPECT_EQ(m_system->linkReadCount(), 0);
    EXPECT_TRUE(m_delegate.reads.empty());

    m_delegate.skip = false;
    m_delegate.questions.clear();
    copy({ { { "public.utf8-plain-text", "b.txt" }, { "public.file-url", "file:///tmp/b.txt" } } });
    advance(1);
    EXPECT_EQ(m_system->linkReadCount(), 1);
    EXPECT_EQ(m_delegate.questions,
        (std::vector<QStringList> { { "public.utf8-plain-text" }, { "public.utf8-plain-text", "public.file-url" } }));
    ASSERT_EQ(m_delegate.reads.size(), 1u);
    EXPECT_EQ(m_delegate.reads[0][0].types(), QStringList({ "public.utf8-plain-text", "public.file-url" }));
}

// The owner the listing names reaches the delegate.
TEST_F(PasteboardWatcherTest, TheClipboardOwnerIsPassedToTheDelegate)
{
    m_watcher->startPolling();
    m_system->setOwnerApplication(Platform::ApplicationIdentity { "vaultapp", "Vault App", {}, "Vault" });
    copy({ { { "public.utf8-plain-text", "x" } } });
    advance(1);
    ASSERT_EQ(m_delegate.owners.size(), 1u);
    ASSERT_TRUE(m_delegate.owners[0].has_value());
    EXPECT_EQ(m_delegate.owners[0]->windowClassName, "Vault");
}

TEST_F(PasteboardWatcherTest, ACopyMadeWhileStoppedIsNeverRead)
{
    m_watcher->startPolling();
    m_watcher->stopPolling();
    copy({ { { "public.utf8-plain-text", "while stopped" } } });
    m_watcher->startPolling();
    advance(2);
    EXPECT_TRUE(m_delegate.questions.empty());
    EXPECT_EQ(m_scheduler.activeTimerCount(), 1u);
}

TEST_F(PasteboardWatcherTest, StoppingDropsAPendingRead)
{
    m_watcher->startPolling();
    copy({ { { "public.utf8-plain-text", "pending" } } });
    advance(0.25);
    EXPECT_TRUE(m_watcher->isReadPending());
    m_watcher->stopPolling();
    advance(1);
    EXPECT_TRUE(m_delegate.questions.empty());
    EXPECT_EQ(m_scheduler.activeTimerCount(), 0u);
}

TEST_F(PasteboardWatcherTest, StartingTwiceKeepsOnePollTimer)
{
    m_watcher->startPolling();
    m_watcher->startPolling();
    EXPECT_EQ(m_scheduler.activeTimerCount(), 1u);
}

struct TypeRuleCase {
    const char* name;
    const char* frontApplication;
    std::vector<const char*> offered;
    QStringList kept;
};

class PasteboardWatcherTypeRules : public PasteboardWatcherTest, public testing::WithParamInterface<TypeRuleCase> { };

TEST_P(PasteboardWatcherTypeRules, CopiesOnlyTheTypesTheRulesKeep)
{
    const TypeRuleCase& rule = GetParam();
    m_workspace->setFrontApplication(application(rule.frontApplication));
    SystemPasteboardItem offered;
    for (const char* type : rule.offered)
        offered.setData(QString::fromUtf8(type), QByteArray("bytes of ") + type);
    copy({ offered });

    m_watcher->readItems();
    Platform::drainMainQueue();

    ASSERT_EQ(m_delegate.questions.size(), 1u);
    EXPECT_EQ(m_delegate.questions[0].size(), static_cast<qsizetype>(rule.offered.size()))
        << "the question names every offered type";
    ASSERT_EQ(m_delegate.reads.size(), 1u);
    ASSERT_EQ(m_delegate.reads[0].size(), 1u);
    EXPECT_EQ(m_delegate.reads[0][0].types(), rule.kept);
    EXPECT_EQ(m_system->fetchedTypes(), rule.kept) << "bytes of a passed-over type are never fetched";
}

INSTANTIATE_TEST_SUITE_P(Rules, PasteboardWatcherTypeRules,
    testing::Values(
        TypeRuleCase { "Remote", "org.example.Editor",
            { "com.apple.is-remote-clipboard", "public.utf8-plain-text", "public.html", "public.png" },
            { "public.utf8-plain-text" } },
        TypeRuleCase { "Spreadsheet", "com.microsoft.Excel",
            { "public.utf16-plain-text", "public.utf8-plain-text", "public.rtf" },
            { "public.utf16-plain-text", "public.utf8-plain-text" } },
        TypeRuleCase { "RemoteInSpreadsheet", "com.microsoft.excel",
            { "com.apple.is-remote-clipboard", "public.utf8-plain-text", "public.text", "public.rtf" },
            { "public.utf8-plain-text" } },
        TypeRuleCase { "Unsupported", "org.example.Editor",
            { "public.utf8-plain-text", "com.microsoft.Link-Source", "public.rtf" },
            { "public.utf8-plain-text", "public.rtf" } },
        TypeRuleCase { "SpreadsheetRuleReplacesUnsupported", "com.microsoft.excel",
            { "com.microsoft.Link-Source", "public.utf8-plain-text" }, { "public.utf8-plain-text" } }),
    [](const testing::TestParamInfo<TypeRuleCase>& param) { return std::string(param.param.name); });

TEST_F(PasteboardWatcherTest, ItemsWithoutBytesAreDroppedAndTheDelegateIsStillTold)
{
    SystemPasteboardItem empty;
    empty.setData("public.utf8-plain-text", std::nullopt);
    copy({ empty });

    m_watcher->readItems();
    Platform::drainMainQueue();

    ASSERT_EQ(m_delegate.reads.size(), 1u);
    EXPECT_TRUE(m_delegate.reads[0].empty());
}

TEST_F(PasteboardWatcherTest, ASkippedChangeCopiesNothingAndIsNotReadAgain)
{
    m_delegate.skip = true;
    m_watcher->startPolling();
    copy({ { { "public.utf8-plain-text", "secret" }, { "org.nspasteboard.ConcealedType", "" } } });
    advance(1);
    advance(1);

    ASSERT_EQ(m_delegate.questions.size(), 1u);
    EXPECT_EQ(m_delegate.questions[0], QStringList({ "public.utf8-plain-text", "org.nspasteboard.ConcealedType" }));
    EXPECT_TRUE(m_delegate.reads.empty());
    EXPECT_TRUE(m_watcher->cachedItems().empty());
    EXPECT_TRUE(m_system->fetchedTypes().isEmpty()) << "the concealed content never entered the process";
    EXPECT_EQ(m_watcher->lastChangeToken(), m_system->changeCount());
}

TEST_F(PasteboardWatcherTest, AFailedReadIsLoggedAndNotReported)
{
    Platform::CapturingLogSink log;
    copy({ { { "public.utf8-plain-text", "a" } } });
    m_system->failNextRead(Platform::pasteboardError(Platform::PasteboardErrorCode::Timeout, "owner hung"));

    m_watcher->readItems();
    Platform::drainMainQueue();

    EXPECT_TRUE(m_delegate.reads.empty());
    const auto messages = log.messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
        [](const std::string& message) { return message.starts_with("Error reading system pasteboard items"); }));
    EXPECT_FALSE(m_watcher->isReadPending());
}

TEST_F(PasteboardWatcherTest, AReadOvertakenByANewCopyIsReadAgainFromThePoll)
{
    m_watcher->startPolling();
    copy({ { { "public.utf8-plain-text", "old" } } });
    advance(0.25);
    m_scheduler.advance(Platform::Duration(0.3)); // the read starts...
    ASSERT_TRUE(m_watcher->isReadPending());
    copy({ { { "public.utf8-plain-text", "new" } } }); // ...and the content changes under it
    Platform::drainMainQueue();
    advance(0.25);
    advance(0.3);

    ASSERT_EQ(m_delegate.reads.size(), 1u);
    EXPECT_EQ(m_delegate.reads[0][0].string(), "new");
}

TEST_F(PasteboardWatcherTest, ItsOwnWriteIsNotSeenAsAChange)
{
    m_watcher->startPolling();
    const auto written = m_watcher->writeItems({ { PasteboardItem::textItem("written") } });
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(*written, m_system->changeCount());
    EXPECT_EQ(m_watcher->lastChangeToken(), m_system->changeCount());
    advance(2);
    EXPECT_TRUE(m_delegate.questions.empty());
}

TEST_F(PasteboardWatcherTest, WritingEmptyContentLeavesTheClipboardAlone)
{
    copy({ { { "public.utf8-plain-text", "keep me" } } });
    const auto count = m_system->changeCount();

    const auto written = m_watcher->writeItems({ { PasteboardItem() } });

    ASSERT_FALSE(written);
    EXPECT_TRUE(hasCode(written.error(), PasteboardWriter::kEmptyContentErrorCode)) << written.error().description();
    EXPECT_EQ(m_system->changeCount(), count);
    EXPECT_EQ(m_system->clearCount(), 0);
    EXPECT_EQ(m_system->items()[0].data("public.utf8-plain-text"), "keep me");
}

} // namespace
} // namespace TolvanCore
