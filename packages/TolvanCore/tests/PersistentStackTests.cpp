/*
 * Exercises PersistentStack on real store files: opening and configuring, saving and rolling back,
 * undo, merging between contexts, and the ways opening can fail. Most tests go through withStack,
 * which builds a stack over storeFile, runs the body and closes the stack again; calling it twice
 * in one test reopens the same store and so shows what was kept. Inside a body, storedTitles reads
 * through a new background context, which tells saved data from changes still pending in the view
 * context. Tests in which the process must end build the stack directly inside the death
 * assertion, with an analytics mock that prints to standard error where the report matters.
 */
#include "StoreTestModel.h"

#include <TolvanCore/CoreConfiguration.h>
#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/Fetchable.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/SearchService.h>

#include <TolvanAnalytics/DIRegistrations.h>
#include <TolvanLogging/LogLevel.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/ManagedObjectModel.h>
#include <Platform/ObjectStoreError.h>
#include <Platform/PersistentContainer.h>
#include <Platform/UndoManager.h>

#include "CapturingLogSink.h"
#include "MainLoop.h"

#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>

namespace TolvanCore {
namespace {

using namespace StoreTesting;
using TolvanDI::DI;
using testing::ElementsAre;

// A stack of its own per test: a fresh store file, the test's own undo
// manager and search service in place of the process's singletons.
class PersistentStackTest : public testing::Test {
protected:
    // Stops the test before any body runs if the folder or the store location cannot be made,
    // because every stack here opens storeFile.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        auto location = makeStoreLocation(std::filesystem::path(folder.path().toStdString()));
        ASSERT_TRUE(location) << location.error().message;
        storeFile = *location;
    }

    void TearDown() override { Platform::drainMainQueue(); }

    // Runs `body` with the mocks in place and a stack over `storeFile`; the
    // stack is gone (on the main thread) before the mocks are.
    template<typename Body>
    void withStack(Body&& body)
    {
        // A fresh search service per stack: a second start on one is an error.
        search = std::make_shared<SearchService>();
        // The mocks must be registered before the stack is built, as its constructor already
        // configures the view context with the undo manager and starts the search service.
        DI::withMocks([&] {
            DI::mock(undoManager, [this] { return sharedUndoManager; });
            DI::mock(searchService, [this] { return search; });
            auto stack = std::make_unique<PersistentStack>(model(), storeFile);
            body(*stack);
            // Work the body left on the main queue runs while the stack is still alive; the
            // pointer then destroys the stack as this lambda ends.
            Platform::drainMainQueue();
        });
    }

    // What the store holds, read through a fresh connection.
    std::vector<QString> storedTitles(PersistentStack& stack)
    {
        // A new context for each call holds no pending changes of its own, so unsaved edits in the
        // view context do not show up in the result.
        auto background = stack.container().newBackgroundContext("check");
        EXPECT_TRUE(background);
        std::vector<QString> titles;
        // Sorting by title makes the result independent of insertion order. The objects belong to
        // the background context, so their titles are read on its queue.
        for (Snippet* snippet : Fetchable<Snippet>::fetch(**background, { .sort = std::string("title") }))
            (*background)->performAndWait([&] { titles.push_back(snippet->title()); });
        return titles;
    }

    // One user action: the change, then the loop turns and closes its undo group.
    template<typename F>
    void action(F&& change)
    {
        change();
        Platform::drainMainQueue();
    }

    // Leaves the new object pending in the context: the caller decides whether to save it or roll
    // it back. For a background context, call it from within performAndWait.
    static Snippet* insert(Platform::ManagedObjectContext& context, const char* title, int seconds)
    {
        auto* snippet = context.insertNewObject<Snippet>("Snippet");
        snippet->setValue("title", QString::fromLatin1(title));
        snippet->setValue("timestamp", at(seconds));
        return snippet;
    }

    QTemporaryDir folder;
    std::filesystem::path storeFile;
    // Shared by all stacks of one test, unlike the search service, which withStack replaces each
    // time.
    std::shared_ptr<Platform::UndoManager> sharedUndoManager = std::make_shared<Platform::UndoManager>();
    std::shared_ptr<SearchService> search = std::make_shared<SearchService>();
};

TEST_F(PersistentStackTest, OpensPrivateFilesAndConfiguresTheViewContext)
{
    withStack([&](PersistentStack& stack) {
        Platform::ManagedObjectContext& view = stack.container().viewContext();
        EXPECT_TRUE(view.automaticallyMergesChanges());
        EXPECT_EQ(view.undoManager(), sharedUndoManager.get());
        EXPECT_TRUE(search->hasStartedIndexing());
        Snippet* snippet = insert(view, "a", 1);
        EXPECT_TRUE(saveIfNeeded(view));
        // Search and sync read what changed from the store's history.
        auto history = view.history(Platform::HistoryToken {});
        ASSERT_TRUE(history) << history.error().message;
        // One save makes one history transaction, and the single insert is its only change.
        ASSERT_EQ(history->size(), 1u);
        ASSERT_EQ(history->front().changes.size(), 1u);
        EXPECT_EQ(history->front().changes.front().kind, Platform::HistoryChangeKind::Insert);
        EXPECT_EQ(history->front().changes.front().object, snippet->objectID());
    });
    // Only the owner may enter the folder (0700) or read and write the file (0600). The modes are
    // checked after the stack has closed.
    EXPECT_EQ(fileMode(storeFile.parent_path()), 0700);
    EXPECT_EQ(fileMode(storeFile), 0600);
}

TEST_F(PersistentStackTest, InsertSaveFetchCountDeleteAndRollBack)
{
    withStack([&](PersistentStack& stack) {
        Platform::ManagedObjectContext& view = stack.container().viewContext();
        auto* application = view.insertNewObject<Application>("Application");
        application->setValue("bundleIdentifier", QStringLiteral("org.example.editor"));
        // The timestamps run against the title order, so that a sort by one cannot pass for a sort
        // by the other.
        for (const auto& [title, seconds] : { std::pair { "a", 3 }, std::pair { "b", 1 }, std::pair { "c", 2 } })
            insert(view, title, seconds)->setObject("sourceApplication", application);
        EXPECT_TRUE(saveIfNeeded(view));
        EXPECT_THAT(storedTitles(stack), ElementsAre("a", "b", "c"));

        // Of a at 3, b at 1 and c at 2, the bound keeps a and c; sorted by time, c comes first.
        const auto recent = Fetchable<Snippet>::fetch(view, { .predicate = Platform::Key("timestamp") >= at(2), .sort = std::string("timestamp") });
        ASSERT_EQ(recent.size(), 2u);
        EXPECT_EQ(recent[0]->title(), "c");
        EXPECT_EQ(recent[1]->title(), "a");
        EXPECT_EQ(Fetchable<Snippet>::count(view), 3u);

        // Deleting the application nullifies its items' link and keeps them.
        view.deleteObject(*application);
        // recent[0] is c, so a and b are what remains after the save.
        view.deleteObject(*recent[0]);
        EXPECT_TRUE(saveIfNeeded(view));
        EXPECT_THAT(storedTitles(stack), ElementsAre("a", "b"));
        EXPECT_EQ(recent[1]->object("sourceApplication"), nullptr);
        EXPECT_EQ(Fetchable<Application>::count(view), 0u);

        recent[1]->setValue("title", QStringLiteral("changed"));
        insert(view, "unsaved", 9);
        // Drops both pending changes at once: the title goes back to the saved "a", and the
        // unsaved insert no longer counts, which leaves 2 items.
        view.rollback();
        EXPECT_FALSE(view.hasChanges());
        EXPECT_EQ(recent[1]->title(), "a");
        EXPECT_EQ(Fetchable<Snippet>::count(view), 2u);
    });
    // What was saved is there after reopening.
    withStack([&](PersistentStack& stack) { EXPECT_THAT(storedTitles(stack), ElementsAre("a", "b")); });
}

TEST_F(PersistentStackTest, SaveIfNeededWithoutChangesWritesNothing)
{
    withStack([&](PersistentStack& stack) {
        Platform::ManagedObjectContext& view = stack.container().viewContext();
        int saves = 0;
        // Counts actual saves. saveIfNeeded also reports success when there is nothing to save, so
        // its result alone would not show that the save was skipped.
        auto subscription = view.observeWillSave([&] { ++saves; });
        EXPECT_TRUE(saveIfNeeded(view));
        EXPECT_EQ(saves, 0);
        insert(view, "a", 1);
        EXPECT_TRUE(saveIfNeeded(view));
        EXPECT_EQ(saves, 1);
    });
}

TEST_F(PersistentStackTest, FailedSaveRollsBackAndLogsOneLine)
{
    withStack([&](PersistentStack& stack) {
        Platform::ManagedObjectContext& view = stack.container().viewContext();
        // Saved beforehand so that the rollback has a stored title to return to.
        Snippet* kept = insert(view, "stored", 1);
        ASSERT_TRUE(saveIfNeeded(view));

        // Created after the first save, so it collects only what is logged from the failing one
        // onwards.
        Platform::CapturingLogSink sink;
        kept->setValue("title", QStringLiteral("edited"));
        view.insertNewObject("Application"); // no bundle identifier: refused at save
        // One invalid object refuses the whole save: the valid title edit is rolled back along
        // with the new application.
        const Platform::Status saved = saveIfNeeded(view);
        ASSERT_FALSE(saved);
        EXPECT_TRUE(hasCode(saved.error(), Platform::ObjectStoreErrorCode::Validation)) << saved.error().description();

        EXPECT_FALSE(view.hasChanges());
        EXPECT_EQ(kept->title(), "stored");
        EXPECT_EQ(Fetchable<Application>::count(view), 0u);
        EXPECT_THAT(storedTitles(stack), ElementsAre("stored"));
        // The search indexer's background work may add its debug lines at any
        // moment; the save's failure is the one line above that level.
        auto entries = sink.entries();
        std::erase_if(entries, [](const auto& entry) {
            return entry.type == TolvanLogging::systemLogType(TolvanLogging::LogLevel::debug);
        });
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].type, TolvanLogging::systemLogType(TolvanLogging::LogLevel::error));
        EXPECT_EQ(entries[0].category, "ManagedObjectContext");
        EXPECT_THAT(entries[0].message, testing::StartsWith("Error saving managed object context: "));
        // A longer message than the prefix means that the cause was appended.
        EXPECT_GT(entries[0].message.size(), std::string("Error saving managed object context: ").size());
    });
}

TEST_F(PersistentStackTest, FailedSaveOnABackgroundContextRollsItBack)
{
    withStack([&](PersistentStack& stack) {
        auto made = stack.container().newBackgroundContext("import");
        ASSERT_TRUE(made);
        Platform::ManagedObjectContext& background = **made;
        // The context is confined to its own queue, so the insert and the later check for changes
        // both go through performAndWait.
        background.performAndWait([&] { background.insertNewObject("Application"); });
        // Called from the main thread: the save runs on the context's queue.
        EXPECT_FALSE(saveIfNeeded(background));
        background.performAndWait([&] { EXPECT_FALSE(background.hasChanges()); });
    });
}

TEST_F(PersistentStackTest, EveryUndoAndRedoIsSavedAtOnce)
{
    withStack([&](PersistentStack& stack) {
        Platform::ManagedObjectContext& view = stack.container().viewContext();
        Snippet* snippet = insert(view, "before", 1);
        ASSERT_TRUE(saveIfNeeded(view));
        // Forgets the undo action of the initial insert, so the undo calls below meet only the two
        // actions that follow.
        sharedUndoManager->removeAllActions();

        // Each action turns the loop and so closes its own undo group. Without that, both changes
        // could fall into one group and a single undo would revert them together.
        action([&] {
            snippet->setValue("title", QStringLiteral("after"));
            ASSERT_TRUE(saveIfNeeded(view));
        });
        action([&] {
            insert(view, "inserted", 2);
            ASSERT_TRUE(saveIfNeeded(view));
        });
        EXPECT_THAT(storedTitles(stack), ElementsAre("after", "inserted"));

        // No save is requested after an undo or redo here; the store must change by itself. The
        // first undo removes "inserted", the second turns "after" back into "before", and the redo
        // brings "after" back.
        sharedUndoManager->undo();
        EXPECT_FALSE(view.hasChanges());
        EXPECT_THAT(storedTitles(stack), ElementsAre("after"));
        sharedUndoManager->undo();
        EXPECT_THAT(storedTitles(stack), ElementsAre("before"));
        sharedUndoManager->redo();
        EXPECT_FALSE(view.hasChanges());
        EXPECT_THAT(storedTitles(stack), ElementsAre("after"));
    });
}

TEST_F(PersistentStackTest, AnotherUndoManagersUndoDoesNotSave)
{
    withStack([&](PersistentStack& stack) {
        Platform::ManagedObjectContext& view = stack.container().viewContext();
        Platform::UndoManager other;
        bool undone = false;
        action([&] { other.registerUndo([&] { undone = true; }); });
        insert(view, "unsaved", 1);
        other.undo();
        // Makes sure the other manager's undo really ran; otherwise the pending insert below would
        // prove nothing.
        ASSERT_TRUE(undone);
        EXPECT_TRUE(view.hasChanges());
        EXPECT_TRUE(storedTitles(stack).empty());
    });
}

TEST_F(PersistentStackTest, BackgroundSaveReachesTheViewContextWithInMemoryValuesWinning)
{
    withStack([&](PersistentStack& stack) {
        Platform::ManagedObjectContext& view = stack.container().viewContext();
        Snippet* snippet = insert(view, "title", 1);
        ASSERT_TRUE(saveIfNeeded(view));
        // Left unsaved on purpose, so that the background save conflicts with it on this one
        // attribute.
        snippet->setValue("checksum", QStringLiteral("edited in view"));

        auto made = stack.container().newBackgroundContext("sync");
        ASSERT_TRUE(made);
        Platform::ManagedObjectContext& background = **made;
        // Managed objects stay with their context; only the identifier is carried over to find the
        // same row in the other one.
        const Platform::ObjectID id = snippet->objectID();
        background.performAndWait([&] {
            Platform::ManagedObject* copy = background.objectWithID(id);
            copy->setValue("title", QStringLiteral("from sync"));
            copy->setValue("checksum", QStringLiteral("from sync"));
            insert(background, "new from sync", 2);
        });
        ASSERT_TRUE(saveIfNeeded(background));

        // The merge reaches the view context through the main loop, so the test has to turn it and
        // wait. The untouched title takes the stored value, while the checksum with its pending
        // edit keeps the view's value.
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return snippet->title() == "from sync"; }));
        EXPECT_EQ(snippet->stringValue("checksum"), "edited in view");
        EXPECT_EQ(Fetchable<Snippet>::count(view), 2u);
    });
}

// Reports each event on standard error, where the death test can read it.
class StderrAnalytics final : public TolvanAnalytics::Analytics {
public:
    void setUserID(const std::string&) override { }
    void setUserProperties(const TolvanAnalytics::AnalyticsProperties&) override { }
    // Prints each property with its kind, so that a pattern can check the type too: an integer 7
    // under error_code becomes "error_code=integer:7", and a null value becomes "absent".
    void log(const TolvanAnalytics::AnalyticsEvent& event) override
    {
        std::string line = "analytics " + event.name;
        for (const auto& [key, value] : event.properties)
            line += " " + key + "=" + (value ? (value->asInteger() ? "integer:" : "text:") + value->description() : "absent");
        std::fprintf(stderr, "%s\n", line.c_str());
    }
};

using PersistentStackDeathTest = PersistentStackTest;

// Without a model the constructor ends the process instead of handing back a stack.
TEST_F(PersistentStackDeathTest, MissingModelIsFatal)
{
    EXPECT_DEATH(DI::withMocks([&] {
        DI::mock(searchService, [this] { return search; });
        PersistentStack stack(nullptr, storeFile);
    }),
        "Managed object model was not found");
}

// A damaged store does not stop the program: the container moved it aside
// whole, and the stack tells where, for the first window to say so.
TEST_F(PersistentStackTest, DamagedStoreIsMovedAsideAndNamed)
{
    // An SQLite database begins with a fixed header, which a run of x does not have, so the file
    // cannot be taken for a store.
    const QByteArray garbage(4096, 'x');
    {
        std::ofstream file(storeFile, std::ios::binary);
        file.write(garbage.constData(), garbage.size());
    }
    Platform::CapturingLogSink log;
    // Declared outside the body because the stack that knows the path is gone once withStack
    // returns.
    std::optional<std::filesystem::path> moved;
    withStack([&](PersistentStack& stack) {
        moved = stack.damagedStoreSet();
        EXPECT_EQ(Fetchable<Snippet>::count(stack.container().viewContext()), 0u);
    });
    ASSERT_TRUE(moved);
    // The result names a folder, and the damaged file keeps its own name and its exact bytes
    // inside it.
    QFile file(QString::fromStdString((*moved / "Tolvan.db").string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage);
    EXPECT_TRUE(log.contains("The store was damaged; its files were moved into " + moved->filename().string()
        + " and a new store was started"));
    // The replacement store opens normally, so a second start has nothing to report.
    withStack([&](PersistentStack& stack) { EXPECT_FALSE(stack.damagedStoreSet()); });
}

// A store that cannot be reached may be sound: the process ends with a
// message naming the path, after the report, and nothing is moved.
TEST_F(PersistentStackDeathTest, UnreachableStoreEndsTheProcessNamingItsPath)
{
    // A folder at the store's path makes opening fail without there being any damaged data.
    std::filesystem::create_directory(storeFile);
    // Requires a regular exit with code 1, where EXPECT_DEATH would also accept an abort.
    EXPECT_EXIT(DI::withMocks([&] {
        DI::mock(TolvanAnalytics::analytics, [] { return std::make_shared<StderrAnalytics>(); });
        DI::mock(undoManager, [this] { return sharedUndoManager; });
        DI::mock(searchService, [this] { return search; });
        PersistentStack stack(model(), storeFile);
    }),
        testing::ExitedWithCode(1),
        "analytics store_error error_code=integer:[0-9]+ error_message=text:.+\n(.*\n)*tolvan: cannot open the store .*Tolvan.db: a folder is where the store file should be");
    EXPECT_TRUE(std::filesystem::is_directory(storeFile));
    // The folder standing at the store's path is still the only entry; anything moved aside or
    // newly created would raise the count to 2 or more.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(storeFile.parent_path()), {}), 1);
}

// A store whose tables do not fit the model is no damage to repair: it is
// reported, fatal, and left as it is.
TEST_F(PersistentStackDeathTest, StoreThatDoesNotFitIsReportedThenFatalAndLeftAsItIs)
{
    {
        // Carries the same version as the real model, so the mismatch lies in the tables and not
        // in the version number.
        auto other = std::make_shared<Platform::ManagedObjectModel>(model()->version());
        other->addEntity("Unrelated").addAttribute({ .name = "value", .type = Platform::AttributeType::String });
        ASSERT_TRUE(other->finalize());
        auto opened = Platform::PersistentContainer::open(other, storeFile);
        ASSERT_TRUE(opened) << opened.error().message;
        // Closes the container and runs its remaining work before the bytes are read, so that
        // nothing of this setup writes to the file later.
        opened->reset();
        Platform::drainMainQueue();
    }
    QFile file(QString::fromStdString(storeFile.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    // Closed so that the same QFile can be opened again below, where it reads from the start.
    file.close();
    EXPECT_DEATH(DI::withMocks([&] {
        DI::mock(TolvanAnalytics::analytics, [] { return std::make_shared<StderrAnalytics>(); });
        DI::mock(undoManager, [this] { return sharedUndoManager; });
        DI::mock(searchService, [this] { return search; });
        PersistentStack stack(model(), storeFile);
    }),
        "analytics store_error error_code=integer:[0-9]+ error_message=text:.+\n(.*\n)*.*TolvanCore setup error: .+");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

} // namespace
} // namespace TolvanCore
