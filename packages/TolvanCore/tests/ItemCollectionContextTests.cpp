/*
 * Checks which items a collection built from a context holds, in what order, and which changes it
 * publishes. Each test fills a store, saves it, makes a collection from a history, pinboard or
 * search context, and compares the item pointers in sequence. History and pinboard collections
 * publish a reload as soon as someone subscribes, then a changeset after a save that alters them.
 * A search collection stays silent until a term is sent and both the search queue and the main
 * queue have been drained. The store, lists and items live inside the lambda given to withStore or
 * run, so the checks happen there too.
 */
#include <TolvanCore/ItemCollectionContext.h>

#include "RepositoryTestStore.h"
#include "SearchTestSupport.h"

#include <Platform/PassthroughSubject.h>

#include <gmock/gmock.h>

#include <vector>

namespace TolvanCore {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Copies the pointers in collection order, so the matchers can check both content and sequence.
// The vector does not own the items, so use it only while the store lives.
std::vector<Snippet*> elementsOf(const AnyObservableCollection<Snippet*>& collection)
{
    return std::vector<Snippet*>(collection.begin(), collection.end());
}

class ItemCollectionContextTest : public RepositoryTesting::RepositoryTest {
protected:
    // Every change the collection publishes, from its first `reload` on.
    struct Recorder {
        // The sink captures this, so a Recorder must stay at its address while subscribed; copying
        // or moving one would leave the callback pointing at the old object.
        explicit Recorder(const AnyObservableCollection<Snippet*>& collection)
            : subscription(collection.changesetPublisher().sink(
                  [this](const CollectionChange& change) { changes.push_back(change); }))
        {
        }
        // Declared before the subscription because members are built in declaration order: the
        // first reload arrives during sink, when push_back already needs a constructed vector.
        // Destruction runs in reverse, so the subscription goes first.
        std::vector<CollectionChange> changes;
        Platform::AnyCancellable subscription;
    };
};

TEST_F(ItemCollectionContextTest, AnEmptyHistoryGivesAnEmptyCollectionThatFirstPublishesAReload)
{
    withStore([&] {
        auto items = makeItems(ItemCollectionContext::history(history()));
        EXPECT_EQ(items->count(), 0);
        Recorder recorder(*items);
        EXPECT_THAT(recorder.changes, ElementsAre(CollectionChange::reload()));
    });
}

TEST_F(ItemCollectionContextTest, TheHistoryShowsItsItemsNewestFirst)
{
    withStore([&] {
        TextSnippet* old = text("old");
        TextSnippet* recent = text("recent");
        TextSnippet* middle = text("middle");
        // The ages 300, 10 and 100 seconds match neither creation order nor its reverse, so only
        // sorting by timestamp gives recent, middle, old.
        old->setTimestamp(secondsAgo(300));
        recent->setTimestamp(secondsAgo(10));
        middle->setTimestamp(secondsAgo(100));
        for (TextSnippet* item : { old, recent, middle })
            item->addToList(history());
        // Saved in the same store but on a pinboard only, so it must not turn up among the
        // history's items.
        TextSnippet* elsewhere = text("only pinned");
        elsewhere->addToList(*pinboard("board"));
        ASSERT_TRUE(saveIfNeeded(view()));

        auto items = makeItems(ItemCollectionContext::history(history()));
        EXPECT_THAT(elementsOf(*items), ElementsAre(recent, middle, old));
    });
}

TEST_F(ItemCollectionContextTest, APinboardShowsItsItemsInItsOwnOrder)
{
    withStore([&] {
        Pinboard* board = pinboard("board");
        TextSnippet* first = text("first");
        TextSnippet* second = text("second");
        TextSnippet* third = text("third");
        // Newest is not first here: the pinboard's positions decide.
        first->setTimestamp(secondsAgo(300));
        third->setTimestamp(secondsAgo(1));
        // Positions run 0, 1, 2 in creation order, while third is newer than first; a sort by
        // newest would put third ahead of first and fail the check.
        qint64 position = 0;
        for (TextSnippet* item : { first, second, third }) {
            item->addToList(*board);
            item->setDisplayOrderInPinboard(position++);
        }
        // Being on two lists must not disturb either: the pinboard still shows three items, and
        // the history shows just this one.
        second->addToList(history());
        ASSERT_TRUE(saveIfNeeded(view()));

        auto items = makeItems(ItemCollectionContext::pinboard(*board));
        EXPECT_THAT(elementsOf(*items), ElementsAre(first, second, third));
        auto historyItems = makeItems(ItemCollectionContext::history(history()));
        EXPECT_THAT(elementsOf(*historyItems), ElementsAre(second));
    });
}

TEST_F(ItemCollectionContextTest, TwoContextsForOnePinboardMakeIndependentCollectionsThatBothFollowTheStore)
{
    withStore([&] {
        Pinboard* board = pinboard("board");
        ASSERT_TRUE(saveIfNeeded(view()));
        auto first = makeItems(ItemCollectionContext::pinboard(*board));
        auto second = makeItems(ItemCollectionContext::pinboard(*board));
        EXPECT_NE(first, second);
        Recorder firstRecorder(*first);
        Recorder secondRecorder(*second);

        TextSnippet* added = text("added");
        added->addToList(*board);
        ASSERT_TRUE(saveIfNeeded(view()));

        EXPECT_THAT(elementsOf(*first), ElementsAre(added));
        EXPECT_THAT(elementsOf(*second), ElementsAre(added));
        // The new item enters an empty collection, so the second list holds index 0 and the other
        // three stay empty.
        const CollectionChange inserted(CollectionChange::Changeset({}, { 0 }, {}, {}));
        EXPECT_THAT(firstRecorder.changes, ElementsAre(CollectionChange::reload(), inserted));
        EXPECT_THAT(secondRecorder.changes, ElementsAre(CollectionChange::reload(), inserted));

        // Dropping one leaves the other live.
        first.reset();
        // Removes the item after the first collection's pointer has been released, so the change
        // has to reach the second collection by its own link to the store.
        added->removeFromList(*board);
        ASSERT_TRUE(saveIfNeeded(view()));
        EXPECT_THAT(elementsOf(*second), IsEmpty());
    });
}

TEST_F(ItemCollectionContextTest, TheContextNamesWhatItShows)
{
    withStore([&] {
        Pinboard* board = pinboard("board");
        const ItemCollectionContext historyContext = ItemCollectionContext::history(history());
        const ItemCollectionContext pinboardContext = ItemCollectionContext::pinboard(*board);
        Platform::PassthroughSubject<QString> terms;
        const ItemCollectionContext searchContext = ItemCollectionContext::search(terms.publisher());

        EXPECT_EQ(historyContext.kind(), ItemCollectionContext::Kind::history);
        // For a list context, list() is the very object passed in. A pinboard context returns the
        // same pointer from pinboard(), while a history context returns null there and a search
        // context has no list.
        EXPECT_EQ(historyContext.list(), &history());
        EXPECT_EQ(historyContext.pinboard(), nullptr);
        EXPECT_EQ(pinboardContext.kind(), ItemCollectionContext::Kind::pinboard);
        EXPECT_EQ(pinboardContext.list(), board);
        EXPECT_EQ(pinboardContext.pinboard(), board);
        EXPECT_EQ(searchContext.kind(), ItemCollectionContext::Kind::search);
        EXPECT_EQ(searchContext.list(), nullptr);
        EXPECT_NE(searchContext.searchTerms(), nullptr);
    });
}

class SearchContextTest : public SearchTesting::SearchStoreTest {
protected:
    // Runs the search work first and the main queue second, so results that the search posts to
    // the main queue are delivered before this returns. The opposite order could leave them
    // waiting.
    void settle()
    {
        m_searchQueue.drain();
        Platform::drainMainQueue();
    }
};

TEST_F(SearchContextTest, ASearchShowsNothingUntilItsFirstTermThenTheHitsNewestFirst)
{
    run([&] {
        // The last arguments, 10 and 30, decide the order of the hits: the item with 30 comes out
        // first. The banana with 20 lies between them and must be filtered out.
        TextSnippet* olderHit = insertText(QStringLiteral("apple pie"), 10);
        insertText(QStringLiteral("banana"), 20);
        TextSnippet* newerHit = insertText(QStringLiteral("apple juice"), 30);
        save();
        std::shared_ptr<SearchService> service = makeService();
        start(*service);
        // The context is given only the terms, so the started service is registered before the
        // collection is made.
        TolvanDI::DI::mock(TolvanCore::searchService, [service] { return service; });

        Platform::PassthroughSubject<QString> terms;
        auto items = makeItems(ItemCollectionContext::search(terms.publisher()));
        std::vector<CollectionChange> changes;
        Platform::AnyCancellable subscription
            = items->changesetPublisher().sink([&](const CollectionChange& change) { changes.push_back(change); });
        // Unlike the history and pinboard collections, subscribing here brings no reload; the
        // first one comes with the results for the first term.
        EXPECT_EQ(items->count(), 0);
        EXPECT_THAT(changes, IsEmpty());

        terms.send(QStringLiteral("apple"));
        settle();
        EXPECT_THAT(elementsOf(*items), ElementsAre(newerHit, olderHit));
        EXPECT_THAT(changes, ElementsAre(CollectionChange::reload()));
        // Ends the subscription and then the collection while the store and the service are still
        // there; the callback also writes to a local vector by reference.
        subscription.cancel();
        items.reset();
    });
}

} // namespace
} // namespace TolvanCore
