/*
 * Opens a PersistentStack over store files restored from older fixtures and checks what the
 * upgrade leaves behind. Each test first puts a fixture at storeFile(), then builds the stack
 * inside DI::withMocks so that it picks up the fixture's own undo manager and search service. One
 * test reads known objects back through the view context of the upgraded store. The other damages
 * the store first and checks that the process dies with a report and that the file keeps its
 * bytes.
 */
#include "fixtures/MigrationFixtures.h"

#include <TolvanCore/Application.h>
#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/Fetchable.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/SearchService.h>
#include <TolvanCore/TolvanModel.h>

#include <TolvanAnalytics/DIRegistrations.h>

#include <Platform/PersistentContainer.h>
#include <Platform/UndoManager.h>

#include "MainLoop.h"

#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <sqlite3.h>

#include <cstdio>

namespace TolvanCore {
namespace {

using TolvanDI::DI;

class PersistentStackMigrationTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    // Runs what is still queued on the main queue while the folder, undo manager and search
    // service exist, since the fixture's members are destroyed only after TearDown.
    void TearDown() override { Platform::drainMainQueue(); }

    std::filesystem::path storeFile() const { return std::filesystem::path(folder.path().toStdString()) / "Tolvan.db"; }

    // Reads the whole file for a byte-for-byte comparison. A file that cannot be opened fails the
    // test but still yields an empty array, so the caller carries on.
    QByteArray storeBytes() const
    {
        QFile file(QString::fromStdString(storeFile().string()));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir folder;
    std::shared_ptr<Platform::UndoManager> sharedUndoManager = std::make_shared<Platform::UndoManager>();
    std::shared_ptr<SearchService> search = std::make_shared<SearchService>();
};

TEST_F(PersistentStackMigrationTest, StackUpgradesAnOlderStoreWhenItOpensIt)
{
    ASSERT_TRUE(MigrationFixtures::restoreFixture(1, storeFile()));
    DI::withMocks([&] {
        DI::mock(undoManager, [this] { return sharedUndoManager; });
        DI::mock(searchService, [this] { return search; });
        // Held by pointer so that the stack can be destroyed at a chosen moment, inside the mocks.
        auto stack = std::make_unique<PersistentStack>(makeTolvanModel(), storeFile());
        Platform::ManagedObjectContext& view = stack->container().viewContext();
        EXPECT_EQ(view.undoManager(), sharedUndoManager.get()) << "configured after the upgrade";

        using Match = std::map<std::string, Platform::Value>;
        // The objects are looked up by stored attributes, so a match also shows that those
        // attributes came through the upgrade.
        auto* history
            = Fetchable<PasteboardHistory>::fetchFirst(view, Match { { "identifier", PasteboardHistory::kIdentifier } });
        ASSERT_NE(history, nullptr);
        EXPECT_EQ(history->name(), "Clipboard");
        EXPECT_EQ(history->itemCount(), 5u);
        auto* work = Fetchable<Pinboard>::fetchFirst(view, Match { { "name", MigrationFixtures::kWorkPinboard } });
        ASSERT_NE(work, nullptr);
        EXPECT_EQ(work->color(), QColor(255, 98, 92));
        auto* editor
            = Fetchable<Application>::fetchFirst(view, Match { { "bundleIdentifier", MigrationFixtures::kEditorBundle } });
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->icon().size(), QSize(2, 2));
        EXPECT_EQ(editor->color(), QColor(51, 102, 153));
        // The stack goes first, then the work its destruction may have queued is run, both while
        // the mocks still apply.
        stack.reset();
        Platform::drainMainQueue();
    });
}

// Reports each event on standard error, where the death test can read it.
class StderrAnalytics final : public TolvanAnalytics::Analytics {
public:
    void setUserID(const std::string&) override { }
    void setUserProperties(const TolvanAnalytics::AnalyticsProperties&) override { }
    void log(const TolvanAnalytics::AnalyticsEvent& event) override
    {
        std::fprintf(stderr, "analytics %s\n", event.name.c_str());
    }
};

using PersistentStackMigrationDeathTest = PersistentStackMigrationTest;

TEST_F(PersistentStackMigrationDeathTest, FailedUpgradeIsFatalAndLeavesTheStoreAsItWas)
{
    // A version 2 store whose items table lost a column cannot be read, so
    // the first step fails.
    ASSERT_TRUE(MigrationFixtures::restoreFixture(2, storeFile()));
    {
        // The connection is closed before the bytes are read below, so the snapshot holds the
        // finished damage.
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open(storeFile().c_str(), &database), SQLITE_OK);
        const char* damage = "ALTER TABLE \"Snippet\" DROP COLUMN \"title\"";
        EXPECT_EQ(sqlite3_exec(database, damage, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(database);
    }
    // Taken after the column is dropped: the failed upgrade must keep the damaged store, not the
    // fixture as it was restored.
    const QByteArray before = storeBytes();
    // The statement runs in a child process, so this process survives to look at the file
    // afterwards. The pattern also fixes an order: the analytics event has to be printed before
    // the setup error, with other lines allowed between them.
    EXPECT_DEATH(DI::withMocks([&] {
        DI::mock(TolvanAnalytics::analytics, [] { return std::make_shared<StderrAnalytics>(); });
        DI::mock(undoManager, [this] { return sharedUndoManager; });
        DI::mock(searchService, [this] { return search; });
        PersistentStack stack(makeTolvanModel(), storeFile());
    }),
        "analytics store_error\n(.*\n)*.*TolvanCore setup error: table Snippet lacks column title");
    EXPECT_EQ(storeBytes(), before);
}

} // namespace
} // namespace TolvanCore
