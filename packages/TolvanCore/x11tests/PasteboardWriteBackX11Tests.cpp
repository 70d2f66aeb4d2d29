// Write-back on the real X11 clipboard: what the history manager writes is
// what another program reads, and the manager never takes its own write as
// a new copy.

#include <TolvanCore/ItemBuilderImpl.h>
#include <TolvanCore/ItemConfiguration.h>
#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/PasteboardHistoryManager.h>

#include "../tests/DisabledAnalyticsEnvironment.h"
#include "../tests/RepositoryTestStore.h"

#include "FakeLinkMetadataProvider.h"
#include "FakeWorkspace.h"
#include "MainLoop.h"

#include <Platform/NotificationCenter.h>
#include <Platform/PasteboardImpl.h>
#include <Platform/Scheduler.h>
#include <Platform/UserDefaultsImpl.h>

#include <QProcess>

#include <gtest/gtest.h>

#include <optional>

namespace TolvanCore {
namespace {

// The main scheduler, counting the runs of its one repeating timer: the
// manager's clipboard poll.
class PollCountingScheduler final : public Platform::Scheduler {
public:
    std::unique_ptr<Platform::TimerHandle> scheduleRepeating(Platform::Duration interval, Platform::Duration tolerance,
        std::function<void()> action) override
    {
        return Platform::Scheduler::main().scheduleRepeating(interval, tolerance, [this, action = std::move(action)] {
            action();
            ++polls;
        });
    }
    std::unique_ptr<Platform::TimerHandle> scheduleOnce(Platform::Duration delay, std::function<void()> action) override
    {
        return Platform::Scheduler::main().scheduleOnce(delay, std::move(action));
    }

    int polls = 0;
};

class PasteboardWriteBackX11Test : public RepositoryTesting::RepositoryTest {
protected:
    template<typename Body>
    void withManager(Body&& body)
    {
        withStore([&] {
            auto context = std::shared_ptr<Platform::ManagedObjectContext>(std::shared_ptr<void>(), &view());
            auto builder = std::make_shared<ItemBuilderImpl>(context, std::make_shared<ItemConfigurationImpl>(false),
                std::make_shared<Platform::FakeLinkMetadataProvider>());
            TolvanDI::DI::mock(TolvanCore::itemBuilder, [builder] { return std::shared_ptr<ItemBuilder>(builder); });
            m_workspace->setFrontApplication(Platform::FakeWorkspace::application("org.example.Editor"));
            m_manager = std::make_unique<PasteboardHistoryManager>(m_defaults, m_system, m_workspace, m_scheduler);
            m_observations.push_back(Platform::NotificationCenter::defaultCenter().observe(
                PasteboardHistoryManager::kDidCreateItemNotification, m_manager.get(),
                [this](const Platform::Notification&) { ++m_created; }));
            m_manager->start();
            body();
            m_manager.reset();
            Platform::drainMainQueue();
        });
    }

    // What `xclip -o -t <target>` prints, turning the main loop meanwhile so
    // this process can answer as the clipboard's owner.
    std::optional<QByteArray> readWithXclip(const QString& target)
    {
        QProcess xclip;
        xclip.start("xclip", { "-o", "-selection", "clipboard", "-t", target });
        if (!Platform::runMainLoopUntil([&] { return xclip.state() == QProcess::NotRunning; }))
            return std::nullopt;
        if (xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0)
            return std::nullopt;
        return xclip.readAllStandardOutput();
    }

    // Waits for a poll of the clipboard as it stands now, and for the read
    // that poll started, if any: whatever the manager takes from the
    // clipboard's present content has been taken. (This process answered
    // every read of the clipboard after the news of its own write, so that
    // news has come in.)
    testing::AssertionResult pollSettles()
    {
        const int before = m_scheduler.polls;
        if (!Platform::runMainLoopUntil(
                [&] { return m_scheduler.polls > before && !m_manager->pasteboard().isReadPending(); }))
            return testing::AssertionFailure() << "the clipboard was not polled, or its read never ended";
        return testing::AssertionSuccess();
    }

    PollCountingScheduler m_scheduler;

    std::unique_ptr<QTemporaryDir> m_settingsFolder = std::make_unique<QTemporaryDir>();
    std::shared_ptr<Platform::UserDefaults> m_defaults = std::make_shared<Platform::UserDefaultsImpl>(
        std::filesystem::path(m_settingsFolder->path().toStdString()) / "defaults.json");
    std::shared_ptr<Platform::Pasteboard> m_system = std::make_shared<Platform::PasteboardImpl>();
    std::shared_ptr<Platform::FakeWorkspace> m_workspace = std::make_shared<Platform::FakeWorkspace>();
    std::unique_ptr<PasteboardHistoryManager> m_manager;
    std::vector<Platform::AnyCancellable> m_observations;
    int m_created = 0;
};

TEST_F(PasteboardWriteBackX11Test, AWrittenItemIsReadableByAnotherProgramAndNotCapturedAgain)
{
    withManager([&] {
        TextSnippet* item = text("written back to the clipboard");
        ItemRepository().addItemsToHistory({ item }, history());
        ASSERT_TRUE(saveIfNeeded(view()));

        const auto status = m_manager->restoreItems({ item }, {});
        ASSERT_TRUE(status) << status.error().message;
        EXPECT_EQ(readWithXclip("UTF8_STRING"), QByteArray("written back to the clipboard"));
        ASSERT_TRUE(pollSettles());

        EXPECT_EQ(m_created, 0);
        EXPECT_EQ(itemsOf(history()).size(), 1u);
    });
}

TEST_F(PasteboardWriteBackX11Test, TwoTextsGoOutAsOneCombinedItem)
{
    withManager([&] {
        TextSnippet* first = text("first text");
        TextSnippet* second = text("second text");
        ItemRepository().addItemsToHistory({ first, second }, history());
        ASSERT_TRUE(saveIfNeeded(view()));

        ASSERT_TRUE(m_manager->restoreItems({ first, second }, {}));
        const auto rtf = readWithXclip("text/rtf");
        ASSERT_TRUE(rtf);
        EXPECT_TRUE(rtf->contains("first text") && rtf->contains("second text")) << rtf->toStdString();
        // Beside the RTF, the text that terminals, Tk and GTK programs ask for.
        const auto targets = readWithXclip("TARGETS");
        ASSERT_TRUE(targets);
        for (const char* target : { "text/rtf", "text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING" })
            EXPECT_TRUE(QString::fromLatin1(*targets).split('\n').contains(target)) << target << " of " << targets->toStdString();
        EXPECT_EQ(readWithXclip("UTF8_STRING"), QByteArray("first text\nsecond text"));
        EXPECT_EQ(readWithXclip("text/plain"), QByteArray("first text\nsecond text"));

        ASSERT_TRUE(m_manager->restoreItems({ first, second }, { RestoreOption::textAsPlainText }));
        const auto plain = readWithXclip("UTF8_STRING");
        ASSERT_TRUE(plain);
        EXPECT_TRUE(plain->contains("first text") && plain->contains("second text")) << plain->toStdString();
        ASSERT_TRUE(pollSettles());
        EXPECT_EQ(m_created, 0);
    });
}

TEST_F(PasteboardWriteBackX11Test, ACopyByAnotherProgramIsCaptured)
{
    withManager([&] {
        QProcess xclip;
        xclip.start("xclip", { "-selection", "clipboard" });
        xclip.write("copied by xclip");
        xclip.closeWriteChannel();
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return m_created == 1; }));
        const auto items = itemsOf(history());
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]->pasteboardItems()[0].string(), "copied by xclip");
        // xclip serves until another owner takes over.
        ASSERT_TRUE(m_manager->restoreItems({ items[0] }, {}));
        Platform::runMainLoopUntil([&] { return xclip.state() == QProcess::NotRunning; });
    });
}

} // namespace
} // namespace TolvanCore
