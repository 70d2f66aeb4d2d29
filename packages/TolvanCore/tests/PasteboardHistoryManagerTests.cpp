/*
 * Drives a PasteboardHistoryManager through whole captures and write-backs without a real desktop.
 * withManager() builds the manager over a test store and fakes, runs the test body and takes the
 * manager down while the store is still open. Inside the body, copy() fills the fake clipboard,
 * moves the timers by hand and waits for the read; the test then looks at the history, the stored
 * change token, the sync count and the notifications counted in m_posted. The parameterised
 * fixtures reuse this set-up for tables of exclusion rules.
 */
#include <TolvanCore/PasteboardHistoryManager.h>

#include <TolvanCore/Application.h>
#include <TolvanCore/ItemBuilderImpl.h>
#include <TolvanCore/ItemConfiguration.h>
#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/PasteboardType.h>

#include "RepositoryTestStore.h"

#include "CapturingLogSink.h"
#include "FakeClock.h"
#include "FakeLinkMetadataProvider.h"
#include "FakeWorkspace.h"
#include "InMemoryPasteboard.h"
#include "MainLoop.h"
#include "ManualScheduler.h"

#include <Platform/NotificationCenter.h>
#include <Platform/PersistentStore.h>
#include <Platform/UserDefaultsImpl.h>

#include <gmock/gmock.h>

#include <sqlite3.h>

#include <map>

namespace TolvanCore {
namespace {

using Platform::SystemPasteboardItem;
using testing::ElementsAre;

Platform::RunningApplication application(const QString& bundleIdentifier, QRgb iconColor = qRgb(200, 40, 40))
{
    return Platform::FakeWorkspace::application(bundleIdentifier, iconColor);
}

// One clipboard item offering a single type; an empty text still counts as data that is present,
// unlike a type set to std::nullopt.
SystemPasteboardItem textCopy(const char* text) { return { { "public.utf8-plain-text", QByteArray(text) } }; }

// A store, a clipboard in memory, a desktop whose front application the test
// sets, settings in a file of their own and timers the test moves; the
// manager over them, with every notification it posts counted.
class PasteboardHistoryManagerTest : public RepositoryTesting::RepositoryTest {
protected:
    // Runs the body with a manager that exists only for that call. Tests that need settings in
    // place before the manager is made must write them to m_defaults before calling this.
    template<typename Body>
    void withManager(Body&& body)
    {
        withStore([&] {
            // Shares the pointer without owning it: the empty owner means that dropping the last
            // copy deletes nothing. The view context belongs to the store, so the builder must not
            // be used once withStore() has returned.
            auto context = std::shared_ptr<Platform::ManagedObjectContext>(std::shared_ptr<void>(), &view());
            auto builder = std::make_shared<ItemBuilderImpl>(context, m_configuration, m_provider);
            // Registered before the manager is made, so whoever resolves itemBuilder from here on
            // gets this builder, which works in the view context and asks the fake provider for
            // link metadata.
            TolvanDI::DI::mock(TolvanCore::itemBuilder, [builder] { return std::shared_ptr<ItemBuilder>(builder); });
            // The default source of a copy: a test that sets no other front application finds
            // org.example.Editor on its items.
            m_workspace->setFrontApplication(application("org.example.Editor"));
            m_manager = std::make_unique<PasteboardHistoryManager>(m_defaults, m_system, m_workspace, m_scheduler);
            for (const char* name : { PasteboardHistoryManager::kDidCreateItemNotification,
                     PasteboardHistoryManager::kDidRestoreItemNotification,
                     PasteboardHistoryManager::kDidChangeStatusNotification,
                     PasteboardHistoryManager::kDidSyncNotification }) {
                // Observing starts after construction, so the counts cover only what the manager
                // posts from here on. The manager is passed as the sender to keep posts from other
                // objects out.
                m_observations.push_back(Platform::NotificationCenter::defaultCenter().observe(
                    name, m_manager.get(), [this, name](const Platform::Notification&) { ++m_posted[name]; }));
            }
            // A fatal assertion in the body returns from the body alone, so the teardown below
            // still runs after a failed test.
            body();
            // The manager goes first, then the main queue is emptied, both inside withStore(), so
            // that work still queued finds the store open.
            m_manager.reset();
            Platform::drainMainQueue();
        });
    }

    PasteboardHistoryManager& manager() { return *m_manager; }

    // Another program copies; the poll sees it and the read runs.
    void copy(std::vector<SystemPasteboardItem> items)
    {
        m_system->setItems(std::move(items));
        settle();
    }

    // Moves the scheduler one second in four steps of 0.25. Each step fires the timers that are
    // due, runs what they put on the main queue and then waits for a read in progress. Whatever a
    // read leaves on the main queue is run by the next step, which is why a single step is not
    // enough.
    void settle()
    {
        for (int step = 0; step < 4; ++step) {
            m_scheduler.advance(Platform::Duration(0.25));
            Platform::drainMainQueue();
            // The copy is prepared on the watcher's own queue.
            Platform::runMainLoopUntil([this] { return !m_manager->pasteboard().isReading(); });
        }
    }

    // Looking up a name that was not posted yet inserts it with 0, so the result is valid for any
    // name. The map is keyed by the text and not by the pointer.
    int posted(const char* name) { return m_posted[name]; }

    // From now on the store file refuses new items, as a full disk would.
    void refuseNewItems()
    {
        // A second connection to the same store file. The trigger becomes part of the file's
        // schema, so the manager's own connection meets it at its next insert.
        sqlite3* database = nullptr;
        const std::string path = view().store().path().string();
        ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
        // The search indexer records its progress in the store from its own
        // queue: wait for its short write rather than fail on it.
        sqlite3_busy_timeout(database, 5000);
        // Only inserts into Snippet are aborted; updates and other tables go on working, so the
        // failure hits exactly the save of a new item.
        const int status = sqlite3_exec(database,
            "CREATE TRIGGER refuse_items BEFORE INSERT ON Snippet BEGIN SELECT RAISE(ABORT, 'disk full'); END",
            nullptr, nullptr, nullptr);
        // Closed before the status is checked, because a failed assertion returns at once and
        // would leave the connection open.
        sqlite3_close(database);
        ASSERT_EQ(status, SQLITE_OK);
    }

    void setList(const char* key, Platform::DefaultsValue::Array entries) { m_defaults->set(key, std::move(entries)); }

    // Declared before m_defaults, whose initialiser takes its path, and therefore destroyed after
    // it: the folder is there for as long as the fixture holds the settings. Reordering these
    // members would break both.
    std::unique_ptr<QTemporaryDir> m_settingsFolder = std::make_unique<QTemporaryDir>();
    std::shared_ptr<Platform::UserDefaults> m_defaults = std::make_shared<Platform::UserDefaultsImpl>(
        std::filesystem::path(m_settingsFolder->path().toStdString()) / "defaults.json");
    // The change count starts at 100, so a test can tell a token taken from the clipboard from a
    // setting that is absent and reads as 0.
    std::shared_ptr<Platform::InMemoryPasteboard> m_system = std::make_shared<Platform::InMemoryPasteboard>(100);
    std::shared_ptr<Platform::FakeWorkspace> m_workspace = std::make_shared<Platform::FakeWorkspace>();
    std::shared_ptr<ItemConfigurationImpl> m_configuration = std::make_shared<ItemConfigurationImpl>(false);
    std::shared_ptr<Platform::FakeLinkMetadataProvider> m_provider = std::make_shared<Platform::FakeLinkMetadataProvider>();
    // Must stay above m_scheduler, which is built from it.
    Platform::FakeClock m_clock;
    Platform::ManualScheduler m_scheduler { m_clock };
    std::unique_ptr<PasteboardHistoryManager> m_manager;
    std::vector<Platform::AnyCancellable> m_observations;
    std::map<std::string, int> m_posted;
};

TEST_F(PasteboardHistoryManagerTest, MakingItStoresTheStartingTokenAndStartStopPostEachTime)
{
    withManager([&] {
        // Making the manager is enough to store the clipboard's current count; start() has not
        // been called yet.
        EXPECT_EQ(m_defaults->integer(PasteboardHistoryManager::kChangeTokenKey), 100);
        EXPECT_FALSE(manager().isRunning());
        manager().start();
        manager().start();
        EXPECT_TRUE(manager().isRunning());
        // The second start() adds no timer but still posts a status change, hence two posts for
        // one running timer. stop() brings the third.
        EXPECT_EQ(m_scheduler.activeTimerCount(), 1u);
        EXPECT_EQ(posted(PasteboardHistoryManager::kDidChangeStatusNotification), 2);
        manager().stop();
        EXPECT_FALSE(manager().isRunning());
        EXPECT_EQ(posted(PasteboardHistoryManager::kDidChangeStatusNotification), 3);
    });
}

TEST_F(PasteboardHistoryManagerTest, ACopyBecomesTheNewestHistoryItemWithItsSourceApplication)
{
    withManager([&] {
        manager().start();
        copy({ textCopy("first copy") });
        // Switched between the two copies, so each item must carry the application that was in
        // front at its own capture. Reading the front application once at the start would give
        // both the same source.
        m_workspace->setFrontApplication(application("org.example.Terminal", qRgb(10, 200, 10)));
        copy({ textCopy("second copy") });

        const auto items = itemsOf(history());
        ASSERT_EQ(items.size(), 2u);
        // The history lists the newest first, so index 0 is the second copy.
        EXPECT_EQ(items[0]->pasteboardItems()[0].string(), "second copy");
        ASSERT_NE(items[0]->sourceApplication(), nullptr);
        EXPECT_EQ(items[0]->sourceApplication()->bundleIdentifier(), "org.example.Terminal");
        EXPECT_EQ(items[1]->sourceApplication()->bundleIdentifier(), "org.example.Editor");
        EXPECT_EQ(storedCount(Snippet::kEntityName), 2u) << "each capture is saved";
        EXPECT_FALSE(undoManager().canUndo()) << "a capture is not the user's to undo";
        EXPECT_EQ(posted(PasteboardHistoryManager::kDidCreateItemNotification), 2);
        EXPECT_EQ(posted(PasteboardHistoryManager::kDidSyncNotification), 2);
        EXPECT_EQ(manager().pasteboardSyncCount(), 2);
        // After a capture the stored token has caught up with the clipboard.
        EXPECT_EQ(m_defaults->integer(PasteboardHistoryManager::kChangeTokenKey), m_system->changeCount());
    });
}

TEST_F(PasteboardHistoryManagerTest, CopyingAStoredTextAgainMovesItToTheTop)
{
    withManager([&] {
        manager().start();
        copy({ textCopy("again") });
        copy({ textCopy("between") });
        // With two items, index 1 is the older one. The pointer is kept to show that the repeated
        // copy reuses this very object instead of making an equal one.
        Snippet* first = itemsOf(history())[1];
        const auto firstStamp = first->timestamp();
        m_workspace->setFrontApplication(application("org.example.Terminal"));
        m_clock.advance(Platform::Duration(5));
        copy({ textCopy("again") });

        const auto items = itemsOf(history());
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0], first);
        EXPECT_GE(first->timestamp(), firstStamp);
        EXPECT_EQ(first->sourceApplication()->bundleIdentifier(), "org.example.Terminal");
        // Three copies make two items but three posts: the notification also goes out when a copy
        // only moves an existing item to the top.
        EXPECT_EQ(posted(PasteboardHistoryManager::kDidCreateItemNotification), 3);
    });
}

// One row of settings and clipboard types with the expected decision. A missing front application
// means that the workspace names none, and a null logLine means that the log is not checked.
struct IgnoreCase {
    const char* name;
    std::optional<const char*> frontApplication;
    Platform::DefaultsValue::Array excluded;
    Platform::DefaultsValue::Array ignoredTypes;
    std::vector<const char*> contentTypes;
    bool skipped;
    const char* logLine;
};

class PasteboardHistoryIgnoreRules : public PasteboardHistoryManagerTest,
                                     public testing::WithParamInterface<IgnoreCase> { };

TEST_P(PasteboardHistoryIgnoreRules, DecidesAndSaysWhy)
{
    const IgnoreCase& rule = GetParam();
    withManager([&] {
        // Both branches are needed because withManager() has already put the editor in front.
        if (rule.frontApplication)
            m_workspace->setFrontApplication(application(QString::fromUtf8(*rule.frontApplication)));
        else
            m_workspace->setFrontApplication(std::nullopt);
        setList(PasteboardHistoryManager::kExcludedApplicationsKey, rule.excluded);
        setList(PasteboardHistoryManager::kIgnoredTypesKey, rule.ignoredTypes);
        QStringList types;
        for (const char* type : rule.contentTypes)
            types.append(QString::fromUtf8(type));

        // Created after the settings are written, so the messages searched below come from the
        // decision itself.
        Platform::CapturingLogSink log;
        EXPECT_EQ(manager().shouldSkipChange(types), rule.skipped);
        if (rule.logLine) {
            EXPECT_TRUE(log.contains(rule.logLine)) << testing::PrintToString(log.messages());
        }
    });
}

// Matching is by substring and by case. The entry "keepassxc" is found inside
// "org.keepassxc.KeePassXC.beta", while "ORG.EXAMPLE" is not found in "org.example.Editor". An
// excluded application also rules out types that contain its identifier, and an ignored type
// matches as well when the entry contains the type offered. Empty entries have to be passed over,
// since an empty text is contained in every other and would exclude everything.
INSTANTIATE_TEST_SUITE_P(Rules, PasteboardHistoryIgnoreRules,
    testing::Values(
        IgnoreCase { "NoFrontApplicationIsNoReasonToSkip", std::nullopt, {}, {}, { "public.utf8-plain-text" }, false,
            "No frontmost application, the pasteboard change is judged by its owner" },
        IgnoreCase { "NoFrontApplicationAndAnIgnoredType", std::nullopt, {}, { "org.nspasteboard.ConcealedType" },
            { "public.utf8-plain-text", "org.nspasteboard.ConcealedType" }, true,
            "Ignored pasteboard type org.nspasteboard.ConcealedType, skipping pasteboard change" },
        IgnoreCase { "ExcludedApplicationInFront", "org.keepassxc.KeePassXC", { "org.keepassxc.KeePassXC" }, {},
            { "public.utf8-plain-text" }, true, "Ignored application org.keepassxc.KeePassXC, skipping pasteboard change" },
        IgnoreCase { "LoggedWithTheEntryNotTheIdentifier", "org.keepassxc.KeePassXC.beta", { "keepassxc" }, {},
            { "public.utf8-plain-text" }, true, "Ignored application keepassxc, skipping pasteboard change" },
        IgnoreCase { "ExcludedIdentifierAsAType", "org.example.Editor", { "org.keepassxc.KeePassXC" }, {},
            { "public.utf8-plain-text", "org.keepassxc.KeePassXC.entry" }, true,
            "Ignored pasteboard type org.keepassxc.KeePassXC.entry, skipping pasteboard change" },
        IgnoreCase { "ConcealedType", "org.example.Editor", {}, { "org.nspasteboard.ConcealedType" },
            { "public.utf8-plain-text", "org.nspasteboard.ConcealedType" }, true,
            "Ignored pasteboard type org.nspasteboard.ConcealedType, skipping pasteboard change" },
        IgnoreCase { "EntryContainingTheType", "org.example.Editor", {}, { "public.utf8-plain-text.extended" },
            { "public.utf8-plain-text" }, true, "Ignored pasteboard type public.utf8-plain-text, skipping pasteboard change" },
        IgnoreCase { "CaseMatters", "org.example.Editor", { "ORG.EXAMPLE" }, {}, { "public.utf8-plain-text" }, false, nullptr },
        IgnoreCase { "EmptyEntryMatchesNothing", "org.example.Editor", { "" }, { "" }, { "public.utf8-plain-text" }, false,
            nullptr },
        IgnoreCase { "NonTextEntryIsDroppedAlone", "org.example.Editor", {}, { 42, "org.nspasteboard.ConcealedType" },
            { "org.nspasteboard.ConcealedType" }, true,
            "Setting kTLVPreferencesIgnoredPasteboardTypes holds an entry that is not a text; it is left out" },
        IgnoreCase { "NothingMatches", "org.example.Editor", { "org.keepassxc.KeePassXC" }, { "com.example.secret" },
            { "public.utf8-plain-text", "public.rtf" }, false, nullptr }),
    [](const testing::TestParamInfo<IgnoreCase>& param) { return std::string(param.param.name); });

TEST_F(PasteboardHistoryManagerTest, ASkippedCopyIsNeitherStoredNorCounted)
{
    withManager([&] {
        setList(PasteboardHistoryManager::kIgnoredTypesKey, { "org.nspasteboard.ConcealedType" });
        manager().start();
        // Taken after start() and before the copy, as the value that a skipped change must leave
        // in place.
        const auto token = m_defaults->integer(PasteboardHistoryManager::kChangeTokenKey);
        copy({ { { "public.utf8-plain-text", "hunter2" }, { "org.nspasteboard.ConcealedType", "" } } });

        EXPECT_TRUE(itemsOf(history()).empty());
        EXPECT_EQ(manager().pasteboardSyncCount(), 0);
        EXPECT_EQ(posted(PasteboardHistoryManager::kDidSyncNotification), 0);
        // A skipped change does not move the stored token, although the clipboard itself has
        // changed. This differs from empty content, which is counted as a sync.
        EXPECT_EQ(m_defaults->integer(PasteboardHistoryManager::kChangeTokenKey), token);
    });
}

TEST_F(PasteboardHistoryManagerTest, ARuleSettingThatIsNoListKeepsTheRegisteredRules)
{
    // Hand-edited settings: a text where the application list belongs, a
    // flag where the type list belongs. The built-in rules must still hold.
    m_defaults->registerDefaults({ { PasteboardHistoryManager::kExcludedApplicationsKey, QStringList { "org.keepassxc.KeePassXC" } },
        { PasteboardHistoryManager::kIgnoredTypesKey, QStringList { "org.nspasteboard.ConcealedType" } } });
    // Written before withManager(), so the manager meets the wrong kinds of value from the moment
    // it is made. Each must count as absent, which lets the registered list through; taking it as
    // an empty list would switch the rule off.
    m_defaults->set(PasteboardHistoryManager::kExcludedApplicationsKey, "org.example.Other");
    m_defaults->set(PasteboardHistoryManager::kIgnoredTypesKey, true);
    withManager([&] {
        m_workspace->setFrontApplication(application("org.keepassxc.KeePassXC"));
        EXPECT_TRUE(manager().shouldSkipChange({ "public.utf8-plain-text" }));
        m_workspace->setFrontApplication(application("org.example.Editor"));
        EXPECT_TRUE(manager().shouldSkipChange({ "public.utf8-plain-text", "org.nspasteboard.ConcealedType" }));
        // The counter-check: with neither rule met the change is accepted, so the two results
        // above do not come from skipping everything.
        EXPECT_FALSE(manager().shouldSkipChange({ "public.utf8-plain-text" }));
    });
}

// No bytes at all, or empty texts only (an owner offering an empty text, as
// a password tool leaves the clipboard when it clears it): an empty
// clipboard, not an empty text item.
TEST_F(PasteboardHistoryManagerTest, EmptyContentIsCountedButMakesNoItem)
{
    withManager([&] {
        manager().start();
        SystemPasteboardItem nothing;
        // The type is announced but has no data, as opposed to the empty texts in the rows below.
        nothing.setData("public.utf8-plain-text", std::nullopt);
        const std::vector<SystemPasteboardItem> empties[] = {
            { nothing },
            { textCopy("") },
            { SystemPasteboardItem({ { "public.utf8-plain-text", "" }, { "public.plain-text", "" }, { "public.html", "" } }) },
        };
        // All rows share one manager, so the counts add up: after the row with index 2 three syncs
        // are expected and still no created item. Each row has its own log sink, so a message from
        // an earlier row cannot satisfy a later one.
        for (std::size_t index = 0; index < std::size(empties); ++index) {
            Platform::CapturingLogSink log;
            copy(empties[index]);

            EXPECT_TRUE(log.contains("Empty pasteboard content")) << index;
            EXPECT_FALSE(log.contains("Error creating snippet")) << index;
            EXPECT_EQ(manager().pasteboardSyncCount(), static_cast<std::int64_t>(index + 1));
            EXPECT_EQ(posted(PasteboardHistoryManager::kDidSyncNotification), static_cast<int>(index + 1));
            EXPECT_EQ(posted(PasteboardHistoryManager::kDidCreateItemNotification), 0);
            EXPECT_TRUE(itemsOf(history()).empty()) << index;
        }

        // A blank is a text.
        copy({ textCopy(" ") });
        // Asserted before the item is read, because indexing an empty history would be undefined.
        ASSERT_EQ(itemsOf(history()).size(), 1u);
        EXPECT_EQ(itemsOf(history())[0]->pasteboardItems()[0].string(), " ");
    });
}

TEST_F(PasteboardHistoryManagerTest, AFailedSaveAnnouncesNoNewItem)
{
    withManager([&] {
        manager().start();
        // Called after start(), so the manager is set up normally and only the capture that
        // follows fails.
        refuseNewItems();
        copy({ textCopy("lost") });

        EXPECT_EQ(posted(PasteboardHistoryManager::kDidCreateItemNotification), 0);
        EXPECT_EQ(storedCount(Snippet::kEntityName), 0u);
        // The store holding no row is not enough: the item must also be gone from the history in
        // memory, or the user would see an entry that was not saved.
        EXPECT_TRUE(itemsOf(history()).empty());
    });
}

TEST_F(PasteboardHistoryManagerTest, AWriteBackIsNotCapturedAgainAndMovesItemsToTheTop)
{
    withManager([&] {
        manager().start();
        copy({ textCopy("older") });
        copy({ textCopy("newer") });
        Pinboard* board = pinboard("Board");
        TextSnippet* pinned = text("pinned only");
        ItemRepository().addItemsToPinboard({ pinned }, *board);
        // Saved first, so that the pinned item is an ordinary stored item that belongs to a board
        // and not yet to the history.
        ASSERT_TRUE(saveIfNeeded(view()));
        Snippet* older = itemsOf(history())[1];

        const auto status = manager().restoreItems({ older, pinned }, {});
        ASSERT_TRUE(status) << status.error().message;
        // Gives the poll the chance to see the manager's own write. Without it the checks below
        // would pass even if the write were captured again.
        settle();

        const auto items = itemsOf(history());
        // The order is now older, pinned, newer: the two restored items move ahead in the order
        // given and the untouched one falls behind.
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[0], older) << "the first given is the newest";
        EXPECT_EQ(items[1], pinned) << "an item of a pinboard joins the history";
        // The two posts are those of the first two copies; a third would mean that the write was
        // taken for a new copy.
        EXPECT_EQ(posted(PasteboardHistoryManager::kDidCreateItemNotification), 2) << "the write came back as a copy";
        EXPECT_EQ(posted(PasteboardHistoryManager::kDidRestoreItemNotification), 1);
        // The token covers the write as well, which is how far the clipboard has moved on.
        EXPECT_EQ(m_defaults->integer(PasteboardHistoryManager::kChangeTokenKey), m_system->changeCount());
        EXPECT_FALSE(undoManager().canUndo());
        EXPECT_FALSE(m_system->lastWrittenItems().empty());
    });
}

TEST_F(PasteboardHistoryManagerTest, AWriteBackOfEmptyContentFailsAndLeavesEverythingAlone)
{
    withManager([&] {
        manager().start();
        copy({ textCopy("on the clipboard") });
        // An item without any pasteboard content, so there is nothing to put on the clipboard.
        Snippet* empty = view().insertNewObject<Snippet>(Snippet::kEntityName);
        empty->setChecksum("empty");
        ASSERT_TRUE(saveIfNeeded(view()));
        // Comparing the count afterwards shows that the clipboard was not touched at all;
        // comparing the text alone would miss a rewrite with the same content.
        const auto count = m_system->changeCount();

        const auto status = manager().restoreItems({ empty }, {});

        ASSERT_FALSE(status);
        EXPECT_TRUE(hasCode(status.error(), PasteboardHistoryManager::kEmptyContentErrorCode)) << status.error().description();
        EXPECT_EQ(m_system->changeCount(), count);
        EXPECT_EQ(m_system->items()[0].data("public.utf8-plain-text"), "on the clipboard");
        EXPECT_EQ(posted(PasteboardHistoryManager::kDidRestoreItemNotification), 0);
        // The one item is the earlier copy: the failed restore has not moved the empty one into
        // the history.
        EXPECT_EQ(itemsOf(history()).size(), 1u);
    });
}

// An excluded entry names an application by its desktop id or by its window
// class, whether the application is in front or owns the clipboard.
struct ExcludedApplicationCase {
    const char* name;
    const char* frontIdentifier;
    const char* frontWindowClass;
    // No value stands for a clipboard whose owner is unknown, which leaves the front application
    // as the only one to judge.
    std::optional<Platform::ApplicationIdentity> owner;
    Platform::DefaultsValue::Array excluded;
    bool skipped;
};

// Fills the identifier and the window class and leaves the two fields between them empty, so a
// match can come only from one of these two names.
Platform::ApplicationIdentity ownerApplication(const char* identifier, const char* windowClass)
{
    return { QString::fromUtf8(identifier), {}, {}, QString::fromUtf8(windowClass) };
}

class PasteboardHistoryExcludedApplications : public PasteboardHistoryManagerTest,
                                              public testing::WithParamInterface<ExcludedApplicationCase> { };

TEST_P(PasteboardHistoryExcludedApplications, MatchesIdentifierOrWindowClass)
{
    const ExcludedApplicationCase& row = GetParam();
    withManager([&] {
        Platform::RunningApplication front = application(QString::fromUtf8(row.frontIdentifier));
        front.windowClassName = QString::fromUtf8(row.frontWindowClass);
        m_workspace->setFrontApplication(front);
        setList(PasteboardHistoryManager::kExcludedApplicationsKey, row.excluded);
        // The manager is not started: the question is put directly, with the owner passed in, so
        // no timer or clipboard read takes part.
        EXPECT_EQ(manager().shouldSkipChange({ "public.utf8-plain-text" }, row.owner), row.skipped);
    });
}

// The names are chosen so that each row proves one route. "Vault" does not occur in "vaultapp",
// since case matters, so that entry can match only through the window class. In the owner rows the
// editor is in front and matches no entry, so a skip there must come from the owner.
INSTANTIATE_TEST_SUITE_P(Rows, PasteboardHistoryExcludedApplications,
    testing::Values(
        ExcludedApplicationCase { "front_by_desktop_id", "vaultapp", "Vault", std::nullopt, { "vaultapp" }, true },
        ExcludedApplicationCase { "front_by_window_class_mapped_to_another_id", "vaultapp", "Vault", std::nullopt, { "Vault" }, true },
        ExcludedApplicationCase { "front_not_excluded", "org.example.Editor", "Editor", std::nullopt, { "Vault" }, false },
        ExcludedApplicationCase { "owner_by_desktop_id", "org.example.Editor", "Editor", ownerApplication("vaultapp", "Vault"),
            { "vaultapp" }, true },
        ExcludedApplicationCase { "owner_by_window_class", "org.example.Editor", "Editor", ownerApplication("vaultapp", "Vault"),
            { "Vault" }, true },
        ExcludedApplicationCase { "owner_not_excluded", "org.example.Editor", "Editor", ownerApplication("org.example.Notes", "Notes"),
            { "Vault" }, false },
        ExcludedApplicationCase { "empty_entry_matches_nothing", "org.example.Editor", "Editor", ownerApplication("vaultapp", "Vault"),
            { "" }, false }),
    [](const auto& row) { return std::string(row.param.name); });

// The focus left the excluded application before the copy was read: its
// owning the clipboard still keeps the copy out; the stored source of a
// copy that is taken stays the front application.
TEST_F(PasteboardHistoryManagerTest, CopyOwnedByAnExcludedApplicationIsPassedOverWhateverIsInFront)
{
    withManager([&] {
        setList(PasteboardHistoryManager::kExcludedApplicationsKey, { "Vault" });
        manager().start();
        // The owner is set before the copy, so it is already in place when the poll reads the
        // change.
        m_system->setOwnerApplication(ownerApplication("vaultapp", "Vault"));
        copy({ { { "public.utf8-plain-text", "hunter2" } } });
        EXPECT_TRUE(itemsOf(history()).empty());

        m_system->setOwnerApplication(ownerApplication("org.example.Notes", "Notes"));
        copy({ { { "public.utf8-plain-text", "a note" } } });
        const auto items = itemsOf(history());
        ASSERT_EQ(items.size(), 1u);
        // The owner is the notes application, yet the source is the editor that withManager() put
        // in front: while a front application is known, the owner serves only the exclusion rules.
        EXPECT_EQ(items[0]->sourceApplication()->bundleIdentifier(), "org.example.Editor");
    });
}

// With no window active (the desktop has the focus, or the window manager
// names none) a copy is kept: it belongs to the application owning the
// clipboard as the workspace describes its window, or to none when that is
// unknown, and the exclusion rules judge that owner.
struct NoActiveWindowCase {
    const char* name;
    std::optional<Platform::ApplicationIdentity> owner;
    std::uint32_t ownerWindow;
    // What the workspace knows about ownerWindow; no value means that it has no description of
    // that window.
    std::optional<const char*> windowApplication;
    Platform::DefaultsValue::Array excluded;
    bool stored;
    // The expected source of a stored copy; no value means that the item is stored without one.
    std::optional<const char*> source;
};

class PasteboardHistoryNoActiveWindow : public PasteboardHistoryManagerTest,
                                        public testing::WithParamInterface<NoActiveWindowCase> { };

TEST_P(PasteboardHistoryNoActiveWindow, TheCopyBelongsToTheClipboardsOwner)
{
    const NoActiveWindowCase& row = GetParam();
    withManager([&] {
        // Removes the editor that withManager() put in front, otherwise it would be taken as the
        // source.
        m_workspace->setFrontApplication(std::nullopt);
        if (row.windowApplication)
            m_workspace->setWindowApplication(row.ownerWindow, application(QString::fromUtf8(*row.windowApplication)));
        setList(PasteboardHistoryManager::kExcludedApplicationsKey, row.excluded);
        manager().start();
        m_system->setOwnerApplication(row.owner, row.ownerWindow);
        copy({ textCopy("copied on the desktop") });

        const auto items = itemsOf(history());
        ASSERT_EQ(items.size(), row.stored ? 1u : 0u);
        // Leaves only the lambda, so the manager is still taken down; without it the lines below
        // would index an empty list.
        if (!row.stored)
            return;
        EXPECT_EQ(items[0]->pasteboardItems()[0].string(), "copied on the desktop");
        Application* source = items[0]->sourceApplication();
        if (row.source) {
            ASSERT_NE(source, nullptr);
            EXPECT_EQ(source->bundleIdentifier(), QString::fromUtf8(*row.source));
        } else {
            EXPECT_EQ(source, nullptr);
        }
    });
}

// The source comes from the description of the window and not from the owner's identity: in
// "owner_window_gone_since" the owner is known as the notes application, but window 7 has no
// description, so the item is stored without a source. Exclusion does use the identity: "Vault"
// matches the owner's window class, and the copy is dropped.
INSTANTIATE_TEST_SUITE_P(Rows, PasteboardHistoryNoActiveWindow,
    testing::Values(
        NoActiveWindowCase { "owner_described_by_its_window", ownerApplication("org.example.Notes", "Notes"), 7,
            "org.example.Notes", {}, true, "org.example.Notes" },
        NoActiveWindowCase { "owner_unknown", std::nullopt, 0, std::nullopt, {}, true, std::nullopt },
        NoActiveWindowCase { "owner_window_gone_since", ownerApplication("org.example.Notes", "Notes"), 7, std::nullopt,
            {}, true, std::nullopt },
        NoActiveWindowCase { "excluded_owner", ownerApplication("vaultapp", "Vault"), 9, "vaultapp", { "Vault" }, false,
            std::nullopt }),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace TolvanCore
