/*
 * Drives the search service against a store and a recording index, from starting the indexer to
 * the identifiers a search returns. Changes go the long way: a test saves a context, the indexer
 * picks the change up from the store's history on its own queue, and waitUntilIndexed() must
 * return before the test can rely on the index. Searches run on a separate queue, which some tests
 * drain themselves. The later tests choose reindexing by flags, make the index fail on purpose,
 * and trim the history under the indexer.
 */
#include "SearchTestSupport.h"

#include "Search/SearchIndexer.h"

#include <TolvanCore/SearchService.h>
#include <TolvanCore/TolvanModel.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/ObjectStoreError.h>
#include <Platform/PersistentContainer.h>
#include <Platform/PersistentStore.h>

#include "CapturingLogSink.h"
#include "MainLoop.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <future>
#include <sys/stat.h>

namespace TolvanCore {
namespace {

using namespace SearchTesting;
using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::Not;

using SearchServiceTest = SearchStoreTest;

TEST_F(SearchServiceTest, SavedItemsAreIndexedAndDeletedOnesLeaveTheIndex)
{
    run([&] {
        auto service = makeService();
        start(*service);

        TextSnippet* cafe = insertText(QStringLiteral("Café au lait"), 1);
        TextSnippet* tea = insertText(QStringLiteral("Green tea"), 2);
        save();
        // Each step saves, waits and only then searches. Without the wait the search could run
        // before the indexer has seen the save.
        service->waitUntilIndexed();
        EXPECT_THAT(searchNow(*service, QStringLiteral("cafe")), ElementsAre(identifierOf(*cafe)));
        EXPECT_EQ(indexedCount(), 2u);

        cafe->setTitle(QStringLiteral("Morning espresso"));
        save();
        service->waitUntilIndexed();
        EXPECT_THAT(searchNow(*service, QStringLiteral("espr")), ElementsAre(identifierOf(*cafe)));
        EXPECT_THAT(searchNow(*service, QStringLiteral("lait")), ElementsAre(identifierOf(*cafe)))
            << "the content stays searchable under the new title";

        // Taken before the deletion, because the identifier is still needed after the object is
        // gone.
        const QString teaIdentifier = identifierOf(*tea);
        view().deleteObject(*tea);
        save();
        service->waitUntilIndexed();
        EXPECT_THAT(searchNow(*service, QStringLiteral("green")), IsEmpty());
        EXPECT_THAT(m_index->deletedIdentifiers(), Contains(teaIdentifier));
        EXPECT_EQ(indexedCount(), 1u);
    });
}

// Sync, trimming and erasing the history save from background contexts;
// their deletions leave the index through the history like any other.
TEST_F(SearchServiceTest, BackgroundSavesAndDeletionsReachTheIndex)
{
    run([&] {
        auto service = makeService();
        start(*service);
        // A second context on the same store, so neither the inserts nor the deletions are made in
        // the view context. The variable is a result holding a pointer: the first star unwraps it,
        // the second gives the context.
        auto background = m_container->newBackgroundContext("sync");
        ASSERT_TRUE(background) << background.error().message;
        std::vector<TextSnippet*> items;
        for (int i = 0; i < 5; ++i)
            items.push_back(insertText(QStringLiteral("synced note %1").arg(i), i, background->get()));
        save(**background);
        service->waitUntilIndexed();
        EXPECT_EQ(searchNow(*service, QStringLiteral("synced")).size(), 5u);

        (*background)->performAndWait([&] {
            for (TextSnippet* item : items)
                (*background)->deleteObject(*item);
        });
        save(**background);
        service->waitUntilIndexed();
        EXPECT_THAT(searchNow(*service, QStringLiteral("synced")), IsEmpty());
        EXPECT_EQ(indexedCount(), 0u);
        Platform::drainMainQueue();
    });
}

// A removed item's words stay in the index until it is rebuilt: once there
// are enough of them, the indexer rebuilds it from the store by itself.
TEST_F(SearchServiceTest, ManyRemovalsLeadToARebuildThatKeepsExactlyTheStoresItems)
{
    run([&] {
        auto service = makeService();
        start(*service);
        std::vector<TextSnippet*> items;
        for (int i = 0; i < 200; ++i)
            items.push_back(insertText(QStringLiteral("note %1").arg(i), i));
        save();
        service->waitUntilIndexed();
        Platform::CapturingLogSink sink;

        // Notes 0 to 149 go and 150 to 199 stay: 200 - 150 = 50 items, and "note 149" is the last
        // one that must not be found.
        for (int i = 0; i < 150; ++i)
            view().deleteObject(*items[static_cast<std::size_t>(i)]);
        save();
        service->waitUntilIndexed();

        EXPECT_TRUE(sink.contains("Search index keeps many removed items; rebuilding"));
        EXPECT_FALSE(*m_index->needsRebuild()) << "the rebuild dropped the removed rows";
        EXPECT_EQ(indexedCount(), 50u);
        EXPECT_EQ(searchNow(*service, QStringLiteral("note")).size(), 50u);
        EXPECT_THAT(searchNow(*service, QStringLiteral("note 149")), IsEmpty());
    });
}

TEST_F(SearchServiceTest, FindsAtMostTheLimitNewestFirst)
{
    run([&] {
        std::vector<TextSnippet*> items;
        for (int i = 0; i < 60; ++i)
            items.push_back(insertText(QStringLiteral("match %1").arg(i), i));
        insertText(QStringLiteral("other"), 100);
        save();
        // Ids are permanent only after the save.
        std::vector<QString> newestFirst;
        // The loop has no check for the end of items, so it needs at least kResultLimit matches;
        // the 60 made above provide them.
        for (auto item = items.rbegin(); newestFirst.size() < SearchService::kResultLimit; ++item)
            newestFirst.push_back(identifierOf(**item));
        auto service = makeService();
        start(*service);
        auto found = searchNow(*service, QStringLiteral("mat"));
        EXPECT_THAT(found, ElementsAreArray(newestFirst));
    });
}

TEST_F(SearchServiceTest, OnlyTheLatestSearchCompletes)
{
    run([&] {
        auto service = makeService();
        start(*service);
        insertText(QStringLiteral("alpha"), 1);
        save();
        service->waitUntilIndexed();

        std::vector<std::string> completed;
        // Both searches are queued before the queue is drained, so the second replaces the first
        // while that one is still waiting.
        service->search(QStringLiteral("al"), [&](const std::vector<QString>&) { completed.push_back("first"); });
        service->search(QStringLiteral("alp"), [&](const std::vector<QString>& found) {
            completed.push_back("second");
            EXPECT_EQ(found.size(), 1u);
        });
        m_searchQueue.drain();
        EXPECT_THAT(completed, ElementsAre("second"));
        EXPECT_EQ(m_index->searchCount(), 1u) << "the cancelled search never reached the index";
    });
}

TEST_F(SearchServiceTest, AFailedSearchIsLoggedReportedAndAnswersNothing)
{
    run([&] {
        auto service = makeService();
        start(*service);
        m_index->failSearches(Platform::Error { Platform::SearchIndexErrorCode::Sqlite, "disk I/O error" });
        Platform::CapturingLogSink sink;

        std::optional<std::vector<QString>> found;
        service->search(QStringLiteral("x"), [&](const std::vector<QString>& identifiers) { found = identifiers; });
        m_searchQueue.drain();

        ASSERT_TRUE(found) << "a failure still completes";
        EXPECT_THAT(*found, IsEmpty());
        EXPECT_TRUE(sink.contains("disk I/O error"));
        const auto events = m_analytics->events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), (TolvanAnalytics::AnalyticsEvent { "search_error", { { "message", "disk I/O error" } } }));
    });
}

TEST_F(SearchServiceTest, WithoutIndexingASearchAnswersNothingAtOnce)
{
    run([&] {
        auto service = makeService();
        std::optional<std::vector<QString>> found;
        // No queue is drained: the callback has to run before search() returns.
        service->search(QStringLiteral("x"), [&](const std::vector<QString>& identifiers) { found = identifiers; });
        ASSERT_TRUE(found);
        EXPECT_THAT(*found, IsEmpty());
        EXPECT_EQ(service->indexer(), nullptr);
    });
}

TEST_F(SearchServiceTest, ASecondStartOnlyWarns)
{
    run([&] {
        auto service = makeService();
        Platform::CapturingLogSink sink;
        start(*service);
        std::shared_ptr<SearchIndexer> indexer = service->indexer();
        ASSERT_NE(indexer, nullptr);
        EXPECT_TRUE(service->hasStartedIndexing());
        EXPECT_FALSE(sink.contains("Indexing has already started"));

        // The second call must neither replace the indexer nor repeat the launch check, hence the
        // same pointer and a single event name.
        service->startIndexing(*m_container);
        service->waitUntilIndexed();
        EXPECT_TRUE(sink.contains("Indexing has already started"));
        EXPECT_EQ(service->indexer(), indexer);
        EXPECT_THAT(m_analytics->eventNames(), ElementsAre("search_reindexing_check")) << "one launch check only";
    });
}

TEST_F(SearchServiceTest, ResolvingKeepsThisStoresItemsInOrderOnTheMainQueue)
{
    run([&] {
        TextSnippet* first = insertText(QStringLiteral("one"), 1);
        TextSnippet* second = insertText(QStringLiteral("two"), 2);
        save();
        // The same identifier with another store's name in it: well formed, but not an item of
        // this store.
        const QString foreign = identifierOf(*first).replace(m_container->store().identifier(), QStringLiteral("other-store"));

        std::optional<std::vector<Platform::ObjectID>> resolved;
        // Of the four inputs two are dropped, the text that is no identifier and the foreign one.
        // The other two keep the order they were passed in, second before first, so a caller's
        // newest-first ranking survives.
        SearchService::resolveFoundItems(
            { identifierOf(*second), QStringLiteral("not a url"), foreign, identifierOf(*first) }, m_container->store(),
            [&](const std::vector<Platform::ObjectID>& ids) { resolved = ids; });
        EXPECT_FALSE(resolved) << "handed over on a later turn of the main queue";
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return resolved.has_value(); }));
        EXPECT_THAT(*resolved, ElementsAre(second->objectID(), first->objectID()));
    });
}

TEST_F(SearchServiceTest, TheIndexIsAPrivateFileBesideTheStore)
{
    // Uses a service with its defaults and a folder of its own instead of the fixture's index and
    // store, so the file on disk and the service's own search thread are exercised.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path storeFile = std::filesystem::path(folder.path().toStdString()) / "Tolvan.db";
    run([&] {
        auto container = Platform::PersistentContainer::open(makeTolvanModel(), storeFile);
        ASSERT_TRUE(container) << container.error().message;
        {
            auto item = TextSnippet::make(QStringLiteral("kept across launches"), (*container)->viewContext());
            ASSERT_NE(item, nullptr);
            ASSERT_TRUE((*container)->viewContext().save());
        }
        // With no mask, the file's mode is what the service itself asked for; a strict umask such
        // as 077 would hide a mode that is too open. The mask is process-wide, so it covers other
        // threads too, and it is restored only after the index has been written.
        const mode_t previous = ::umask(0);
        auto service = std::make_shared<SearchService>();
        service->startIndexing(**container);
        service->waitUntilIndexed();
        ::umask(previous);

        const std::filesystem::path indexFile = storeFile.string() + "-search";
        struct stat status {};
        ASSERT_EQ(::stat(indexFile.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);

        // The service's own search queue answers on its thread.
        std::promise<std::vector<QString>> answer;
        // The callback runs on another thread, so the answer comes back through a promise, and the
        // wait of 10 seconds turns a lost answer into a failure instead of a hang.
        service->search(QStringLiteral("launch"), [&](const std::vector<QString>& identifiers) { answer.set_value(identifiers); });
        auto found = answer.get_future();
        ASSERT_EQ(found.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(found.get().size(), 1u);
        // The service goes before the container it indexes, and the main queue is emptied while
        // the container is still open.
        service.reset();
        Platform::drainMainQueue();
    });
}

// -- the launch check and the reindexing the flags choose --

struct LaunchCase {
    // Becomes the suffix of the test's name, where GoogleTest allows only letters, digits and
    // underscores, and must be unique.
    const char* name;
    // Alone it leads to no reindexing events; with manual set it decides whether a stale entry is
    // gone afterwards.
    bool reset;
    bool manual;
    bool spotlight;
    std::vector<std::string> events;
};

// No row sets manual and spotlight together. Those two flags decide whether a reindexing is
// announced, by a started and a completed event; the check comes first in each row. With both off,
// the store's items must still end up indexed.
const LaunchCase kLaunchCases[] = {
    { "flags_off", false, false, false, { "search_reindexing_check" } },
    { "manual", false, true, false, { "search_reindexing_check", "search_reindexing_started", "search_reindexing_completed" } },
    { "spotlight", false, false, true,
        { "search_reindexing_check", "search_reindexing_started", "search_reindexing_completed" } },
    { "reset_then_manual", true, true, false,
        { "search_reindexing_check", "search_reindexing_started", "search_reindexing_completed" } },
    { "reset_then_spotlight", true, false, true,
        { "search_reindexing_check", "search_reindexing_started", "search_reindexing_completed" } },
    { "reset_only", true, false, false, { "search_reindexing_check" } },
};

class SearchLaunchTest : public SearchStoreTest, public testing::WithParamInterface<LaunchCase> {};

// An index that knows a stale item and misses the store's 45: after the
// launch it holds exactly the store's items, however it was rebuilt.
TEST_P(SearchLaunchTest, ChecksOnceAndLeavesExactlyTheStoresItemsIndexed)
{
    const LaunchCase& row = GetParam();
    run([&] {
        for (int i = 0; i < 45; ++i)
            insertText(QStringLiteral("note %1").arg(i), i);
        save();
        // An entry for an item the store never had. It makes the index differ in both directions,
        // one too many and 45 too few, and it is the first recorded write.
        Platform::SearchableItem ghost { QStringLiteral("x-tolvan://gone/TextSnippet/p999"), {} };
        ghost.attributes.title = QStringLiteral("note ghost");
        ASSERT_TRUE(m_index->indexItems({ ghost }));
        setFlag("isReindexingIndexResetEnabled", row.reset);
        setFlag("isManualReindexingEnabled", row.manual);
        setFlag("isSpotlightReindexingEnabled", row.spotlight);
        Platform::CapturingLogSink sink;

        auto service = makeService();
        start(*service);

        EXPECT_EQ(m_analytics->eventNames(), row.events);
        const auto events = m_analytics->events();
        ASSERT_FALSE(events.empty());
        // The difference is 45 - 1 = 44, a plain subtraction of counts: it does not show that the
        // one indexed entry is the ghost and that 45 notes are missing.
        EXPECT_EQ(events.front(),
            (TolvanAnalytics::AnalyticsEvent { "search_reindexing_check",
                { { "objects_count", 45 }, { "indexed_objects_count", 1 }, { "indexed_objects_difference", 44 } } }));
        for (std::size_t i = 1; i < events.size(); ++i)
            EXPECT_EQ(events[i].properties.at("method")->description(), row.manual ? "manual" : "spotlight");
        EXPECT_TRUE(sink.contains("Indexed/Total: 1/45"));
        if (row.manual && !row.reset) {
            // The walk only adds: without a reset a stale entry stays.
            EXPECT_EQ(indexedCount(), 46u);
        } else {
            EXPECT_EQ(indexedCount(), 45u);
            EXPECT_THAT(searchNow(*service, QStringLiteral("ghost")), IsEmpty());
        }
        // The ghost's title also contains "note", so the search agrees with the count in both
        // branches; this needs a result limit of at least 46.
        EXPECT_EQ(searchNow(*service, QStringLiteral("note")).size(), indexedCount());
        if (row.manual) {
            // The 1 is the ghost written above; the walk adds 20 + 20 + 5 = 45 and a closing empty
            // batch.
            EXPECT_THAT(m_index->indexedBatchSizes(), ElementsAre(1, 20, 20, 5, 0));
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchLaunchTest, testing::ValuesIn(kLaunchCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SearchServiceTest, AnIndexInStepWithTheStoreIsNotRebuilt)
{
    run([&] {
        for (int i = 0; i < 3; ++i)
            insertText(QStringLiteral("note %1").arg(i), i);
        save();
        setFlag("isManualReindexingEnabled", true);
        // The temporary service is released at the end of the statement, so the first launch is
        // over before the second begins.
        start(*makeService());
        const auto writesAfterFirstLaunch = m_index->indexedBatchSizes();

        // A fresh recorder, so that the events compared below come from the second launch alone.
        m_analytics = std::make_shared<RecordingAnalytics>();
        start(*makeService());

        // Three in the store and three in the index: the difference of 0 stops the reindexing
        // although the manual flag is still on.
        EXPECT_EQ(m_analytics->events(),
            (std::vector<TolvanAnalytics::AnalyticsEvent> { { "search_reindexing_check",
                { { "objects_count", 3 }, { "indexed_objects_count", 3 }, { "indexed_objects_difference", 0 } } } }));
        EXPECT_EQ(m_index->indexedBatchSizes(), writesAfterFirstLaunch);
    });
}

// Saves made while the manual walk runs wait on the indexing queue and are
// caught up from the token taken before the walk.
TEST_F(SearchServiceTest, SavesDuringAManualReindexAreIndexedAfterIt)
{
    run([&] {
        std::vector<TextSnippet*> items;
        for (int i = 0; i < 30; ++i)
            items.push_back(insertText(QStringLiteral("note %1").arg(i), i));
        save();
        setFlag("isManualReindexingEnabled", true);
        auto writer = m_container->newBackgroundContext("writer");
        ASSERT_TRUE(writer);
        const QString doomed = identifierOf(*items.back());
        // The item was made in the view context, so the writer context looks it up again by this
        // id.
        const Platform::ObjectID doomedID = items.back()->objectID();
        // The hook runs just before the next item write, which puts a save in the middle of the
        // reindexing. It adds one note and deletes the newest, so the total stays at 30 + 1 - 1 =
        // 30.
        m_index->beforeNextItemWrite([&] {
            insertText(QStringLiteral("note written mid-walk"), 500, writer->get());
            (*writer)->performAndWait([&] { (*writer)->deleteObject(*(*writer)->objectWithID(doomedID)); });
            save(**writer);
        });

        auto service = makeService();
        start(*service);

        EXPECT_EQ(indexedCount(), 30u);
        auto found = searchNow(*service, QStringLiteral("mid-walk"));
        EXPECT_EQ(found.size(), 1u);
        // The walk may have read the deleted note already; the catch-up has to take it out again.
        EXPECT_THAT(searchNow(*service, QStringLiteral("note")), Not(Contains(doomed)));
        Platform::drainMainQueue();
    });
}

TEST_F(SearchServiceTest, AFailedIndexCountIsLoggedAndCountsAsNeedingAReindex)
{
    run([&] {
        insertText(QStringLiteral("note"), 1);
        save();
        // With no count there is nothing to compare, so the check event is missing from the
        // expected list and the reindexing starts straight away.
        m_index->failCounts(Platform::Error { Platform::SearchIndexErrorCode::Sqlite, "database is locked" });
        setFlag("isManualReindexingEnabled", true);
        Platform::CapturingLogSink sink;

        start(*makeService());

        EXPECT_TRUE(sink.contains("Error counting index objects: database is locked"));
        EXPECT_THAT(m_analytics->eventNames(), ElementsAre("search_reindexing_started", "search_reindexing_completed"));
    });
}

TEST_F(SearchServiceTest, AFailedManualWriteIsReportedAndIndexingStillStarts)
{
    run([&] {
        insertText(QStringLiteral("note"), 1);
        save();
        setFlag("isManualReindexingEnabled", true);
        m_index->failWrites(Platform::Error { Platform::SearchIndexErrorCode::Sqlite, "disk full" });
        Platform::CapturingLogSink sink;

        auto service = makeService();
        start(*service);

        EXPECT_TRUE(sink.contains("Error reindexing items: disk full"));
        const auto events = m_analytics->events();
        EXPECT_THAT(m_analytics->eventNames(), Contains("search_reindexing_error"));
        EXPECT_THAT(events, Contains(TolvanAnalytics::AnalyticsEvent {
                                "search_reindexing_error", { { "method", "manual" }, { "message", "disk full" } } }));

        m_index->failWrites(std::nullopt);
        insertText(QStringLiteral("later"), 2);
        save();
        service->waitUntilIndexed();
        EXPECT_EQ(searchNow(*service, QStringLiteral("later")).size(), 1u) << "the indexer follows the store all the same";
    });
}

} // namespace
} // namespace TolvanCore

namespace TolvanCore {
namespace {

using namespace SearchTesting;
using testing::ElementsAre;
using testing::IsEmpty;

using SearchHistoryTrimTest = SearchStoreTest;

// The indexer reads the history as a registered reader: what it has read
// is trimmed, and what comes after still reaches the index.
TEST_F(SearchHistoryTrimTest, TheIndexerTrimsWhatItReadAndStillCatchesUp)
{
    run([&] {
        auto service = makeService();
        start(*service);
        insertText(QStringLiteral("first note"), 1);
        save();
        TextSnippet* second = insertText(QStringLiteral("second note"), 2);
        save();
        service->waitUntilIndexed();

        // Nothing is saved between the wait and these two reads, so an indexer that has caught up
        // must have stored exactly the current token.
        auto current = view().currentHistoryToken();
        ASSERT_TRUE(current);
        auto read = view().historyReaderToken(SearchIndexer::kHistoryReaderName);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, *current);
        // A default token asks for the history from its beginning, which can no longer be given
        // once rows were trimmed, so an error is the right result.
        auto before = view().history(Platform::HistoryToken {});
        ASSERT_FALSE(before) << "the rows the indexer read are gone";
        EXPECT_TRUE(Platform::hasCode(before.error(), Platform::ObjectStoreErrorCode::HistoryExpired));

        // One item is added and an older one removed after the trim: the first and third notes
        // remain, which gives the count of 2.
        TextSnippet* third = insertText(QStringLiteral("third note"), 3);
        view().deleteObject(*second);
        save();
        service->waitUntilIndexed();
        EXPECT_THAT(searchNow(*service, QStringLiteral("third")), ElementsAre(identifierOf(*third)));
        EXPECT_THAT(searchNow(*service, QStringLiteral("second")), IsEmpty());
        EXPECT_EQ(indexedCount(), 2u);
    });
}

// An index whose token is older than the history the store keeps (the
// changes it missed were trimmed) is rebuilt from the store, not left with
// the gap.
TEST_F(SearchHistoryTrimTest, AnIndexBehindTheTrimmedHistoryIsRebuilt)
{
    run([&] {
        TextSnippet* old = insertText(QStringLiteral("alpha"), 1);
        save();
        // Indexes the first item and then lets the service go, leaving an index that will not hear
        // of the next save.
        start(*makeService());
        EXPECT_EQ(indexedCount(), 1u);

        // Saves while no indexer runs, then trimmed by the readers' tokens.
        view().deleteObject(*old);
        TextSnippet* added = insertText(QStringLiteral("beta"), 2);
        save();
        auto current = view().currentHistoryToken();
        ASSERT_TRUE(current);
        // Moves the reader's mark forward by hand, as if the indexer had read these changes.
        // Trimming then discards them, and the index is left behind with no history to catch up
        // from.
        ASSERT_TRUE(view().setHistoryReaderToken(SearchIndexer::kHistoryReaderName, *current));
        ASSERT_TRUE(view().trimHistory());

        auto service = makeService();
        start(*service);
        EXPECT_THAT(searchNow(*service, QStringLiteral("beta")), ElementsAre(identifierOf(*added)));
        // The old item was deleted during the gap, so finding it would mean the index was only
        // added to and not rebuilt.
        EXPECT_THAT(searchNow(*service, QStringLiteral("alpha")), IsEmpty());
        EXPECT_EQ(indexedCount(), 1u);
    });
}

} // namespace
} // namespace TolvanCore
