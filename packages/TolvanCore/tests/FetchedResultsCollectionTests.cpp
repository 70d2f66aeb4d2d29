/*
 * Exercises a live, filtered and sorted list of stored notes and checks which index changes it
 * tells its subscribers about at each save. Existing notes are saved before start() builds the
 * collection and records what it publishes; after that the view context is edited and saved, and
 * the record is compared with the expected changes. The helper applied() replays a change set on
 * an old snapshot as a list view would, so the scenario and random tests judge positions by their
 * effect as well as by their numbers. Where index changes cannot describe a save, a reload is
 * expected instead.
 */
#include "CollectionTestStore.h"

#include <TolvanCore/AnyObservableCollection.h>
#include <TolvanCore/FetchedResultsCollection.h>

#include <TolvanCore/DIRegistrations.h>

#include <CapturingLogSink.h>
#include <MainLoop.h>

#include <Platform/DispatchQueue.h>
#include <Platform/Predicate.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <random>
#include <set>

namespace {

using namespace CollectionTestStore;
using Platform::ManagedObjectContext;
using TolvanCore::CollectionChange;
using TolvanCore::FetchedResultsCollection;
using Changeset = CollectionChange::Changeset;
using testing::ElementsAre;

// What a consumer shows of one element.
struct Shown {
    // The pointer tells apart notes with equal texts. Title and rank are copies taken at reading
    // time, so a change the consumer was not told about shows up as a difference from a fresh
    // read.
    Note* note { nullptr };
    QString title;
    qint64 rank { 0 };
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Shown. A
// failed comparison then prints entries such as "new@100" instead of raw bytes.
void PrintTo(const Shown& shown, std::ostream* out)
{
    *out << shown.title.toStdString() << '@' << shown.rank;
}

Shown shown(Note* note)
{
    return { note, note->title(), note->rank() };
}

// The note stays pending in the context until the caller processes or saves it. For a background
// context, call this on that context's queue.
Note* addNote(ManagedObjectContext& context, const QString& title, qint64 rank, bool isArchived = false)
{
    auto* note = context.insertNewObject<Note>("Note");
    note->setTitle(title);
    note->setRank(rank);
    note->setArchived(isArchived);
    return note;
}

// What a consumer that applies `changeset` to `before` ends up showing, as a
// collection view's batch update does it: deletions and move sources leave,
// insertions and move destinations take their new positions (read afresh),
// the rest keep their order; updated elements are read afresh. Fails the
// test when the change set cannot apply.
std::vector<Shown> applied(const std::vector<Shown>& before, const Changeset& changeset,
    const FetchedResultsCollection<Note>& after)
{
    // Insertions and move destinations count in the new order, deletions, move sources and updates
    // in the old one. Each of the `size` new positions has to be filled exactly once.
    const auto size = static_cast<std::size_t>(after.numberOfElements());
    // Reverse iterators make this a check for descending order: { 4, 1 } read backwards is 1, 4.
    // Removing from the back keeps the smaller indexes valid.
    EXPECT_TRUE(std::is_sorted(changeset.deletions.rbegin(), changeset.deletions.rend()));
    EXPECT_TRUE(std::is_sorted(changeset.insertions.begin(), changeset.insertions.end()));
    EXPECT_TRUE(std::is_sorted(changeset.updates.begin(), changeset.updates.end()));

    std::vector<std::optional<Shown>> places(size);
    // Old indexes that do not take part in the refill below: the deletions now, the move sources
    // as the moves are checked.
    std::set<std::int64_t> leaving(changeset.deletions.begin(), changeset.deletions.end());
    for (std::int64_t index : changeset.insertions) {
        // The range is tested before places[index] is read. A filled place means that the same
        // position was inserted twice.
        if (index < 0 || static_cast<std::size_t>(index) >= size || places[index]) {
            ADD_FAILURE() << "bad insertion " << index;
            return {};
        }
        places[index] = shown(after[index]);
    }
    for (const auto& move : changeset.moves) {
        // Insertion into `leaving` comes last, so it happens just for a move that is otherwise
        // valid. It fails when the source was already deleted or moved, which would use one old
        // element twice.
        if (move.from < 0 || static_cast<std::size_t>(move.from) >= before.size() || move.to < 0
            || static_cast<std::size_t>(move.to) >= size || places[move.to] || !leaving.insert(move.from).second) {
            ADD_FAILURE() << "bad move " << move.from << " -> " << move.to;
            return {};
        }
        // The moved note is read anew, which is why a note that is both changed and moved needs no
        // entry among the updates.
        places[move.to] = shown(before[move.from].note);
    }
    const std::set<std::int64_t> updated(changeset.updates.begin(), changeset.updates.end());
    // The elements that stay fill the free places in their old order. With a, b, c before,
    // deletion 0 and insertion 2, place 2 is taken first, then b lands at 0 and c at 1.
    std::size_t next = 0;
    for (std::size_t index = 0; index < before.size(); ++index) {
        if (leaving.contains(static_cast<std::int64_t>(index)))
            continue;
        while (next < size && places[next])
            ++next;
        if (next == size) {
            ADD_FAILURE() << "change set leaves too many elements";
            return {};
        }
        // An element without an update entry keeps its old copy. Reading it afresh here would hide
        // an update that the change set forgot to report.
        places[next++] = updated.contains(static_cast<std::int64_t>(index)) ? shown(before[index].note) : before[index];
    }
    std::vector<Shown> result;
    for (auto& place : places) {
        // A hole means fewer elements stayed than the new size calls for, for instance when an
        // insertion is missing from the change set.
        if (!place) {
            ADD_FAILURE() << "change set leaves a hole";
            return {};
        }
        result.push_back(*place);
    }
    return result;
}

class FetchedResultsCollectionTest : public StoreTest {
protected:
    void TearDown() override
    {
        // The sink captures this fixture and the collection works on its view context, so both are
        // let go before the base fixture tears down.
        subscription.cancel();
        collection.reset();
        StoreTest::TearDown();
    }

    void start(Platform::FetchRequest request = visibleNotesByRank())
    {
        // Subscribing delivers a reload at once, so the record in `received` begins with that
        // entry and the expected lists in the tests do too.
        collection = std::make_shared<FetchedResultsCollection<Note>>(std::move(request), sharedView());
        subscription = collection->changesetPublisher().sink([this](const CollectionChange& change) { received.push_back(change); });
    }

    // Reads the live notes at the time of the call. Taken before an edit, the result is an
    // independent snapshot that later edits do not alter.
    std::vector<Shown> current() const
    {
        std::vector<Shown> result;
        for (Note* note : *collection)
            result.push_back(shown(note));
        return result;
    }

    std::shared_ptr<FetchedResultsCollection<Note>> collection;
    Platform::AnyCancellable subscription;
    std::vector<CollectionChange> received;
};

TEST_F(FetchedResultsCollectionTest, HoldsTheFetchedObjectsInSortOrderFromTheStart)
{
    std::vector<Note*> notes = insertSavedNotes(3);
    // Rank 5 would sort among the visible notes, so the archived one can be missing from the
    // result just because of the predicate.
    addNote(view(), "hidden", 5, true);
    save(view());
    start();
    EXPECT_EQ(collection->numberOfElements(), 3);
    EXPECT_THAT(std::vector<Note*>(collection->begin(), collection->end()), ElementsAre(notes[0], notes[1], notes[2]));
}

TEST_F(FetchedResultsCollectionTest, EverySubscriberReceivesItsOwnReloadAtOnce)
{
    insertSavedNotes(2);
    start();
    // Declared before its subscription, so it is destroyed after it and the sink has a valid
    // vector for as long as it can be called.
    std::vector<CollectionChange> second;
    auto secondSubscription = collection->changesetPublisher().sink([&](const CollectionChange& change) { second.push_back(change); });
    EXPECT_THAT(received, ElementsAre(CollectionChange::reload()));
    EXPECT_THAT(second, ElementsAre(CollectionChange::reload()));

    addNote(view(), "new", 100);
    save(view());
    const CollectionChange inserted(Changeset({}, { 2 }, {}, {}));
    EXPECT_THAT(received, ElementsAre(CollectionChange::reload(), inserted));
    EXPECT_THAT(second, ElementsAre(CollectionChange::reload(), inserted));
}

TEST_F(FetchedResultsCollectionTest, ShowsProcessedChangesAtOnceAndPublishesThemAtTheSave)
{
    insertSavedNotes(2);
    start();
    addNote(view(), "new", -1);
    // Processing lets the collection take in the pending insertion without a save. Its contents
    // already count three notes while the record still holds nothing but the opening reload.
    view().processPendingChanges();
    EXPECT_EQ(collection->numberOfElements(), 3);
    EXPECT_EQ(collection->elementAtIndex(0)->title(), "new");
    EXPECT_THAT(received, ElementsAre(CollectionChange::reload()));

    save(view());
    EXPECT_THAT(received, ElementsAre(CollectionChange::reload(), CollectionChange(Changeset({}, { 0 }, {}, {}))));
    save(view());
    EXPECT_EQ(received.size(), 2u) << "a save without a pending batch publishes nothing";
}

// The edit is a plain function pointer, so the lambdas in the table cannot capture and get
// everything they touch as arguments. `expected` is what follows the opening reload.
struct Scenario {
    const char* name;
    void (*change)(ManagedObjectContext& view, const std::vector<Note*>& notes, Note* hidden);
    CollectionChange expected;
};

// Six visible notes n0..n5 ranked 0, 10, .. 50 and one archived note ranked 25.
const Scenario kScenarios[] = {
    { "insertions_at_5_then_2",
        [](ManagedObjectContext& view, const std::vector<Note*>&, Note*) {
            // Rank 35 falls between n3 and n4, rank 15 between n1 and n2. In the final order n0,
            // n1, y, n2, n3, x, n4, n5 they stand at 5 and 2, published in ascending order.
            addNote(view, "x", 35);
            addNote(view, "y", 15);
        },
        CollectionChange(Changeset({}, { 2, 5 }, {}, {})) },
    { "deletions_of_1_then_4",
        [](ManagedObjectContext& view, const std::vector<Note*>& notes, Note*) {
            // Both indexes refer to the list before the batch, so deleting n1 does not turn n4's
            // index into 3.
            view.deleteObject(*notes[1]);
            view.deleteObject(*notes[4]);
        },
        CollectionChange(Changeset({ 4, 1 }, {}, {}, {})) },
    { "update_in_place",
        [](ManagedObjectContext&, const std::vector<Note*>& notes, Note*) { notes[2]->setTitle("changed"); },
        CollectionChange(Changeset({}, {}, {}, { 2 })) },
    { "leaving_the_predicate_is_a_deletion",
        [](ManagedObjectContext&, const std::vector<Note*>& notes, Note*) { notes[3]->setArchived(true); },
        CollectionChange(Changeset({ 3 }, {}, {}, {})) },
    { "entering_the_predicate_is_an_insertion",
        [](ManagedObjectContext&, const std::vector<Note*>&, Note* hidden) { hidden->setArchived(false); },
        CollectionChange(Changeset({}, { 3 }, {}, {})) },
    { "new_sort_position_is_a_move",
        [](ManagedObjectContext&, const std::vector<Note*>& notes, Note*) { notes[3]->setRank(-5); },
        CollectionChange(Changeset({}, {}, { { 3, 0 } }, {})) },
    { "updated_and_moved_publishes_the_move_alone",
        [](ManagedObjectContext&, const std::vector<Note*>& notes, Note*) {
            // Rank -5 sorts before n0, so the note goes from 3 to 0. The new title needs no update
            // entry, because a consumer reads a move destination afresh.
            notes[3]->setRank(-5);
            notes[3]->setTitle("changed");
        },
        CollectionChange(Changeset({}, {}, { { 3, 0 } }, {})) },
    { "deletion_insertion_and_update_together",
        [](ManagedObjectContext& view, const std::vector<Note*>& notes, Note*) {
            // Without n0 the rest take 0 to 4 and x, ranked 55, comes last at 5. The update is
            // published as 2, the old index of n2, although that note now stands at 1.
            view.deleteObject(*notes[0]);
            addNote(view, "x", 55);
            notes[2]->setTitle("changed");
        },
        CollectionChange(Changeset({ 0 }, { 5 }, {}, { 2 })) },
    { "move_leaving_an_inserted_position_reloads",
        [](ManagedObjectContext& view, const std::vector<Note*>& notes, Note*) {
            // n0 goes from 0 to the end, while x takes position 0. The index the move leaves and
            // the index the insertion fills are the same number, and this combination is expected
            // as a reload.
            notes[0]->setRank(100);
            addNote(view, "x", -1);
        },
        CollectionChange::reload() },
    { "update_under_a_move_destination_reloads",
        [](ManagedObjectContext&, const std::vector<Note*>& notes, Note*) {
            // n5 moves to new position 0 while the update of n0 carries old index 0. The two
            // orders meet at one number, so a reload is expected.
            notes[5]->setRank(-5);
            notes[0]->setTitle("changed");
        },
        CollectionChange::reload() },
};

class FetchedResultsScenarioTest : public FetchedResultsCollectionTest, public testing::WithParamInterface<Scenario> { };

TEST_P(FetchedResultsScenarioTest, OneSavePublishesOneChangeWithTheBatchPositions)
{
    std::vector<Note*> notes = insertSavedNotes(6);
    // Saved before the collection exists, so that clearing its archived flag later changes a known
    // note rather than inserting a new one. Rank 25 puts it right after n2, at 3.
    Note* hidden = addNote(view(), "hidden", 25, true);
    save(view());
    start();
    const std::vector<Shown> before = current();

    GetParam().change(view(), notes, hidden);
    save(view());

    ASSERT_THAT(received, ElementsAre(CollectionChange::reload(), GetParam().expected));
    // A reload carries no change set, so changeset() gives null and there is nothing to replay.
    // The reload rows end with the comparison above.
    if (const Changeset* changeset = received.back().changeset()) {
        EXPECT_EQ(applied(before, *changeset, *collection), current());
    }
}

// The row names become part of the test names, so each must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Scenarios, FetchedResultsScenarioTest, testing::ValuesIn(kScenarios),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(FetchedResultsCollectionTest, SaveThatLeavesTheResultsAlonePublishesNothing)
{
    insertSavedNotes(2);
    start();
    view().insertNewObject("Tag")->setValue("name", "unrelated");
    addNote(view(), "archived", 5, true);
    save(view());
    EXPECT_THAT(received, ElementsAre(CollectionChange::reload()));
}

TEST_F(FetchedResultsCollectionTest, TwoBatchesBeforeOneSavePublishReload)
{
    // "first" lands at 0 of four notes, "second" at 4 of five. Each index belongs to a different
    // starting list, so the two batches are not published as one change set.
    insertSavedNotes(3);
    start();
    addNote(view(), "first", -1);
    view().processPendingChanges();
    addNote(view(), "second", 100);
    view().processPendingChanges();
    save(view());
    EXPECT_THAT(received, ElementsAre(CollectionChange::reload(), CollectionChange::reload()));

    // Five notes are there by now, so rank 200 lands at 5. A change set here shows that the reload
    // did not carry over to the next save.
    addNote(view(), "third", 200);
    save(view());
    EXPECT_THAT(received.back(), CollectionChange(Changeset({}, { 5 }, {}, {}))) << "the next batch stands alone again";
}

TEST_F(FetchedResultsCollectionTest, EmptyResultsThenFirstInsertionPublishesInsertionAtZero)
{
    start();
    EXPECT_EQ(collection->numberOfElements(), 0);
    EXPECT_TRUE(collection->isEmpty());
    addNote(view(), "first", 1);
    save(view());
    EXPECT_THAT(received, ElementsAre(CollectionChange::reload(), CollectionChange(Changeset({}, { 0 }, {}, {}))));
}

TEST_F(FetchedResultsCollectionTest, BackgroundSaveMergedIntoTheViewContextPublishesOneChangeSet)
{
    insertSavedNotes(3);
    start();
    auto made = container->newBackgroundContext("import");
    ASSERT_TRUE(made) << made.error().message;
    std::unique_ptr<ManagedObjectContext> background = std::move(*made);

    // The background context is used on its own queue. sync() returns after the save, so both
    // notes are in the store before the wait below begins.
    background->queue().sync([&] {
        addNote(*background, "imported", 15);
        addNote(*background, "imported later", 25);
        EXPECT_TRUE(background->save());
    });
    ASSERT_TRUE(Platform::runMainLoopUntil([&] { return received.size() == 2; }));
    // The wait ends with the second entry. Draining the queue gives a surplus third one the chance
    // to arrive before the exact comparison.
    Platform::drainMainQueue();
    // The final ranks are 0, 10, 15, 20, 25, so the imported notes stand at 2 and 4. One entry for
    // both shows that the merge was handled as a single batch.
    EXPECT_THAT(received, ElementsAre(CollectionChange::reload(), CollectionChange(Changeset({}, { 2, 4 }, {}, {}))));
    EXPECT_EQ(collection->elementAtIndex(2)->title(), "imported");
    background.reset();
}

TEST_F(FetchedResultsCollectionTest, FailingFetchLogsAndLeavesAnEmptySilentCollection)
{
    insertSavedNotes(2);
    // The sink must exist before start(), because the fetch runs while the collection is being
    // built.
    Platform::CapturingLogSink log;
    Platform::FetchRequest broken("Note");
    broken.predicate = Platform::Key("noSuchKey") == Platform::Value(1);
    start(broken);

    std::vector<std::string> fromCollection;
    for (const auto& entry : log.entries()) {
        if (entry.subsystem == "FetchedResultsCollection")
            fromCollection.push_back(entry.message);
    }
    EXPECT_THAT(fromCollection, ElementsAre("Error performing fetch: entity Note has no key path 'noSuchKey'"));
    EXPECT_EQ(collection->numberOfElements(), 0);
    addNote(view(), "later", 1);
    save(view());
    EXPECT_THAT(received, ElementsAre(CollectionChange::reload()));
}

TEST_F(FetchedResultsCollectionTest, ContainerSuppliesTheViewContext)
{
    insertSavedNotes(2);
    TolvanDI::DI::withMocks([&] {
        // A collection built without a context asks the container for one. The mock has to be
        // registered before `injected` is constructed, and the address comparison proves that it
        // is the very same context.
        TolvanDI::DI::mock(TolvanCore::managedObjectContext, [this] { return sharedView(); });
        FetchedResultsCollection<Note> injected(visibleNotesByRank());
        EXPECT_EQ(&injected.managedObjectContext(), &view());
        EXPECT_EQ(injected.numberOfElements(), 2);

        std::vector<CollectionChange> changes;
        auto watching = injected.changesetPublisher().sink([&](const CollectionChange& change) { changes.push_back(change); });
        addNote(view(), "new", -1);
        save(view());
        EXPECT_THAT(changes, ElementsAre(CollectionChange::reload(), CollectionChange(Changeset({}, { 0 }, {}, {}))));
    });
}

TEST_F(FetchedResultsCollectionTest, PublishersOfAReleasedCollectionGoQuiet)
{
    insertSavedNotes(1);
    start();
    // The subscription is still active here, so this also shows that a subscription alone does not
    // keep the collection alive.
    collection.reset();
    addNote(view(), "after", 5);
    save(view());
    EXPECT_THAT(received, ElementsAre(CollectionChange::reload()));
}

TEST_F(FetchedResultsCollectionTest, WrapperKeepsTheCollectionPublishing)
{
    insertSavedNotes(1);
    start();
    auto wrapper = TolvanCore::eraseToAnyObservableCollection(collection);
    // Watches the lifetime without owning it. After the fixture drops its pointer, the wrapper is
    // what keeps the collection alive, and releasing the wrapper at the end must let it expire.
    std::weak_ptr<FetchedResultsCollection<Note>> weak = collection;
    collection.reset();
    ASSERT_FALSE(weak.expired());

    addNote(view(), "after", 5);
    save(view());
    EXPECT_THAT(received, ElementsAre(CollectionChange::reload(), CollectionChange(Changeset({}, { 1 }, {}, {}))));
    EXPECT_EQ(wrapper->numberOfElements(), 2);
    subscription.cancel();
    wrapper.reset();
    EXPECT_TRUE(weak.expired());
}

// Random batches of inserts, deletions, retitles, re-ranks and archiving,
// saved one by one: every published change set, applied to what the consumer
// showed before, gives exactly what the collection shows after; a save
// without a published change leaves it as it was. Some rounds process a batch
// before the last change, so that two batches meet one save.
class FetchedResultsRandomTest : public FetchedResultsCollectionTest, public testing::WithParamInterface<unsigned> { };

TEST_P(FetchedResultsRandomTest, AppliedChangeSetsReproduceTheFetchResult)
{
    // The seed fixes the sequence, so a failure can be repeated from the seed and round given in
    // the trace.
    std::mt19937 random(GetParam());
    // Gives 0 to bound - 1. The bound must be at least 1, since an empty range is not allowed for
    // the distribution.
    const auto pick = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
    std::vector<Note*> notes;
    for (int index = 0; index < 12; ++index)
        notes.push_back(addNote(view(), QStringLiteral("n%1").arg(index), pick(40), pick(4) == 0));
    save(view());
    start();
    std::vector<Shown> consumer = current();
    int counter = 0;
    int appliedChangesets = 0;

    const auto changeSomething = [&] {
        const int live = static_cast<int>(notes.size());
        // Below four notes the choice is forced to insertion, so the list cannot run empty and
        // pick(live) keeps a valid bound.
        switch (live < 4 ? 0 : pick(6)) {
        case 0:
            notes.push_back(addNote(view(), QStringLiteral("m%1").arg(++counter), pick(40), pick(4) == 0));
            break;
        case 1: {
            const int victim = pick(live);
            view().deleteObject(*notes[static_cast<std::size_t>(victim)]);
            // Deleted notes leave the list at once, so no later change touches an object that is
            // gone from the context.
            notes.erase(notes.begin() + victim);
            break;
        }
        case 2:
        case 3:
            // The counter makes every title new, so a retitle is a real change. Two case labels
            // give retitling twice the weight of the other edits.
            notes[static_cast<std::size_t>(pick(live))]->setTitle(QStringLiteral("t%1").arg(++counter));
            break;
        case 4:
            notes[static_cast<std::size_t>(pick(live))]->setRank(pick(40));
            break;
        default: {
            Note* note = notes[static_cast<std::size_t>(pick(live))];
            note->setArchived(!note->isArchived());
        }
        }
    };

    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(testing::Message() << "seed " << GetParam() << " round " << round);
        const std::size_t seen = received.size();
        for (int count = 1 + pick(4); count > 0; --count)
            changeSomething();
        // About one round in five splits its edits into two batches, the situation in which a
        // reload may be published.
        const bool twoBatches = pick(5) == 0;
        if (twoBatches) {
            view().processPendingChanges();
            changeSomething();
        }
        save(view());

        ASSERT_LE(received.size(), seen + 1) << "one save publishes at most one change";
        if (received.size() == seen) {
            // Without a change the consumer redraws nothing, so what it showed must already match.
            // Edits to archived notes can lead here.
            EXPECT_EQ(consumer, current());
            continue;
        }
        const CollectionChange& change = received.back();
        if (const Changeset* changeset = change.changeset()) {
            EXPECT_FALSE(changeset->isEmpty());
            ASSERT_EQ(applied(consumer, *changeset, *collection), current()) << change.debugDescription();
            ++appliedChangesets;
        }
        // After a reload the consumer reads everything again. After a change set this equals the
        // replayed result just checked.
        consumer = current();
    }
    // Reloads skip the replay, so a collection that answered each save with one would pass
    // everything above. Of 150 rounds, at least 50 must have been replayed.
    EXPECT_GE(appliedChangesets, 50) << "most saves should publish change sets, not reloads";
}

INSTANTIATE_TEST_SUITE_P(Seeds, FetchedResultsRandomTest, testing::Values(1u, 7u, 42u, 2024u, 99991u));

} // namespace
