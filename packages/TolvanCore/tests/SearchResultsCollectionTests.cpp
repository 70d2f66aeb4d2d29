/*
 * Follows a search term from the moment it is sent to the change the collection publishes. A term
 * goes through m_terms to the service, which searches on a queue the fixture drains by hand, and
 * the answer returns on the main queue, where the matching snippets are fetched. Most tests call
 * open(), then type() for each term, and close() at the end; m_changes keeps what the subscriber
 * was told.
 */
#include "SearchTestSupport.h"

#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/SearchResultsCollection.h>
#include <TolvanCore/Snippet.h>

#include <TolvanDI/DI.h>

#include <Platform/PassthroughSubject.h>

#include "MainLoop.h"

#include <gmock/gmock.h>

namespace TolvanCore {
namespace {

using namespace SearchTesting;
using testing::ElementsAre;
using testing::IsEmpty;

class SearchResultsCollectionTest : public SearchStoreTest {
protected:
    // A started service, the collection over `m_terms`, and a subscriber
    // that keeps every change.
    void open(bool startIndexing = true)
    {
        m_service = makeService();
        if (startIndexing)
            start(*m_service);
        m_collection = std::make_shared<SearchResultsCollection<Snippet>>(m_terms.publisher(), m_service, sharedView());
        m_subscription = m_collection->changesetPublisher().sink([this](const CollectionChange& change) { m_changes.push_back(change); });
    }

    // Lets go in the reverse order of open(), with the subscriber first: its callback writes to
    // m_changes through this, so nothing may arrive once the test is over.
    void close()
    {
        m_subscription.cancel();
        m_collection.reset();
        m_service.reset();
    }

    // The search runs, its answer crosses to the main queue, the fetch runs.
    void type(const QString& term)
    {
        m_terms.send(term);
        settle();
    }

    // The order matters: draining the search queue is what posts the answer, which the main queue
    // can then deliver. A test that changes the store calls it to let the collection react.
    void settle()
    {
        m_searchQueue.drain();
        Platform::drainMainQueue();
    }

    std::vector<QString> titles() const
    {
        std::vector<QString> result;
        for (Snippet* item : *m_collection)
            result.push_back(item->title().value_or(QString()));
        return result;
    }

    Platform::PassthroughSubject<QString> m_terms;
    std::shared_ptr<SearchService> m_service;
    std::shared_ptr<SearchResultsCollection<Snippet>> m_collection;
    Platform::AnyCancellable m_subscription;
    std::vector<CollectionChange> m_changes;
};

TEST_F(SearchResultsCollectionTest, EmptyAndRepeatedTermsStartNoSearch)
{
    run([&] {
        open();
        type(QString());
        EXPECT_EQ(m_index->searchCount(), 0u);
        EXPECT_THAT(m_changes, IsEmpty()) << "nothing is published before the first search";

        type(QStringLiteral("a"));
        type(QStringLiteral("a"));
        EXPECT_EQ(m_index->searchCount(), 1u);
        close();
    });
}

TEST_F(SearchResultsCollectionTest, NoHitsPublishesReloadAndLeavesItEmpty)
{
    run([&] {
        insertText(QStringLiteral("something"), 1);
        save();
        open();
        type(QStringLiteral("nothing"));
        EXPECT_THAT(m_changes, ElementsAre(CollectionChange::reload()));
        EXPECT_EQ(m_collection->count(), 0);
        close();
    });
}

TEST_F(SearchResultsCollectionTest, CafeFindsCafeItemsNewestFirstAtMostFifty)
{
    run([&] {
        // Timestamps run from 0 to 79, so the 50 newest are numbers 79 down to 30, as 79 - 49 =
        // 30.
        for (int i = 0; i < 80; ++i) {
            TextSnippet* item = insertText(QStringLiteral("order %1").arg(i), i);
            item->setTitle(QStringLiteral("Café %1").arg(i, 2, 10, QLatin1Char('0')));
        }
        insertText(QStringLiteral("tea"), 1000);
        save();
        open();
        type(QStringLiteral("cafe"));

        ASSERT_EQ(m_collection->count(), 50);
        const auto found = titles();
        EXPECT_EQ(found.front(), QStringLiteral("Café 79"));
        EXPECT_EQ(found.back(), QStringLiteral("Café 30"));
        EXPECT_TRUE(std::is_sorted(found.rbegin(), found.rend()));
        EXPECT_THAT(m_changes, ElementsAre(CollectionChange::reload()));
        close();
    });
}

TEST_F(SearchResultsCollectionTest, ADeletedHitLeavesByAChangeset)
{
    run([&] {
        insertText(QStringLiteral("cafe one"), 1);
        TextSnippet* middle = insertText(QStringLiteral("cafe two"), 2);
        insertText(QStringLiteral("cafe three"), 3);
        save();
        open();
        type(QStringLiteral("cafe"));
        ASSERT_EQ(m_collection->count(), 3);
        // Drops the reload from the search, leaving only what the deletion causes.
        m_changes.clear();

        view().deleteObject(*middle);
        save();
        settle();

        // Newest first the rows are three, two, one, so the deleted middle item was at index 1;
        // the first set holds the removed rows.
        EXPECT_THAT(m_changes, ElementsAre(CollectionChange(CollectionChange::Changeset({ 1 }, {}, {}, {}))));
        EXPECT_EQ(m_collection->count(), 2);
        close();
    });
}

TEST_F(SearchResultsCollectionTest, ALateSubscriberFirstReceivesTheLatestChange)
{
    run([&] {
        insertText(QStringLiteral("cafe"), 1);
        save();
        open();
        type(QStringLiteral("cafe"));

        std::vector<CollectionChange> late;
        // The new subscriber's list is checked without draining a queue: the latest change must
        // reach it during sink() itself.
        auto subscription = m_collection->changesetPublisher().sink([&](const CollectionChange& change) { late.push_back(change); });
        EXPECT_THAT(late, ElementsAre(CollectionChange::reload()));
        close();
    });
}

TEST_F(SearchResultsCollectionTest, BeforeIndexingEveryTermReloadsEmpty)
{
    run([&] {
        insertText(QStringLiteral("cafe"), 1);
        save();
        open(false);
        type(QStringLiteral("cafe"));
        // A different term, because repeating the first would start nothing and give no second
        // reload.
        type(QStringLiteral("caf"));
        EXPECT_THAT(m_changes, ElementsAre(CollectionChange::reload(), CollectionChange::reload()));
        EXPECT_EQ(m_collection->count(), 0);
        EXPECT_EQ(m_index->searchCount(), 0u);
        close();
    });
}

TEST_F(SearchResultsCollectionTest, AnswersForACollectionThatIsGoneAreDropped)
{
    run([&] {
        insertText(QStringLiteral("cafe"), 1);
        save();
        open();
        // Sent without settle(), so the search is still waiting when the collection goes. Draining
        // then runs it, which the count of 1 shows, and its answer finds no collection.
        m_terms.send(QStringLiteral("cafe"));
        m_subscription.cancel();
        m_collection.reset();
        settle();
        EXPECT_EQ(m_index->searchCount(), 1u);
        close();
    });
}

TEST_F(SearchResultsCollectionTest, UsesTheInjectedServiceAndContext)
{
    run([&] {
        insertText(QStringLiteral("cafe"), 1);
        save();
        m_service = makeService();
        start(*m_service);
        // The one-argument constructor below is handed no service, so it must get this one through
        // the registration, which has to be in place first. The lambda reads m_service when it is
        // called.
        TolvanDI::DI::mock(TolvanCore::searchService, [this] { return m_service; });
        SearchResultsCollection<Snippet> collection(m_terms.publisher());
        type(QStringLiteral("cafe"));
        EXPECT_EQ(collection.count(), 1);
        m_service.reset();
    });
}

} // namespace
} // namespace TolvanCore
