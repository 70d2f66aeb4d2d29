#include "TestModel.h"

#include "MainLoop.h"

#include <Platform/DispatchQueue.h>
#include <Platform/FetchedResultsController.h>
#include <Platform/UndoManager.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <set>

namespace {

using namespace Platform;
using namespace TestModel;
using testing::ElementsAre;

struct Event {
    ResultsChangeType type;
    std::optional<std::size_t> oldIndex;
    std::optional<std::size_t> newIndex;
    bool operator==(const Event&) const = default;
};

class Recorder final : public FetchedResultsControllerDelegate {
public:
    void controllerWillChangeContent(FetchedResultsController& controller) override
    {
        ++willChange;
        if (keepsBefore)
            before = controller.fetchedObjects();
        events.clear();
    }
    void controllerDidChangeObject(FetchedResultsController&, ManagedObject*, ResultsChangeType type,
        std::optional<std::size_t> oldIndex, std::optional<std::size_t> newIndex) override
    {
        events.push_back({ type, oldIndex, newIndex });
    }
    void controllerDidChangeContent(FetchedResultsController&, const ChangeDiff& change) override
    {
        ++didChange;
        diff = change;
    }

    int willChange { 0 };
    int didChange { 0 };
    // Whether the result before each change is kept (every object made).
    bool keepsBefore { true };
    std::vector<ManagedObject*> before;
    std::vector<Event> events;
    ChangeDiff diff;
};

// The list a batch update makes of `before`, or nullopt when the diff does
// not fit it.
template<typename Element>
std::optional<std::vector<Element>> applied(const std::vector<Element>& before, const ChangeDiff& diff, const std::vector<Element>& after)
{
    std::vector<std::optional<Element>> places(after.size());
    std::set<std::size_t> leaving(diff.deletions.begin(), diff.deletions.end());
    for (std::size_t index : diff.insertions) {
        if (index >= after.size() || std::find(before.begin(), before.end(), after[index]) != before.end())
            return std::nullopt;
        places[index] = after[index];
    }
    for (const auto& [from, to] : diff.moves) {
        if (to >= places.size() || from >= before.size())
            return std::nullopt;
        leaving.insert(from);
        places[to] = before[from];
    }
    std::size_t next = 0;
    for (std::size_t index = 0; index < before.size(); ++index) {
        if (leaving.contains(index))
            continue;
        while (next < places.size() && places[next])
            ++next;
        if (next == places.size())
            return std::nullopt;
        places[next++] = before[index];
    }
    std::vector<Element> list;
    for (const std::optional<Element>& place : places) {
        if (!place)
            return std::nullopt;
        list.push_back(*place);
    }
    return list;
}

class FetchedResultsControllerTest : public StoreTest {
protected:
    static FetchRequest unpinnedNewestFirst()
    {
        FetchRequest request("Item");
        request.predicate = Key("isPinned") == Value(false);
        request.sortDescriptors = { { "timestamp", SortOrder::Descending } };
        request.fetchBatchSize = 20;
        return request;
    }

    void start(FetchRequest request)
    {
        controller = std::make_unique<FetchedResultsController>(view(), std::move(request));
        controller->setDelegate(&recorder);
        ASSERT_TRUE(controller->performFetch());
    }

    void TearDown() override
    {
        controller.reset();
        StoreTest::TearDown();
    }

    std::vector<QString> shown() const { return titles(controller->fetchedObjects()); }

    Recorder recorder;
    std::unique_ptr<FetchedResultsController> controller;
};

TEST_F(FetchedResultsControllerTest, ReportsInsertionsDeletionsMovesAndUpdates)
{
    ManagedObject* a = insertItem(view(), "a", 1);
    ManagedObject* b = insertItem(view(), "b", 2);
    ManagedObject* c = insertItem(view(), "c", 3);
    ASSERT_TRUE(view().save());
    start(unpinnedNewestFirst());
    EXPECT_THAT(shown(), ElementsAre("c", "b", "a"));

    insertItem(view(), "d", 4);
    view().processPendingChanges();
    EXPECT_THAT(shown(), ElementsAre("d", "c", "b", "a"));
    EXPECT_THAT(recorder.events, ElementsAre(Event { ResultsChangeType::Insert, std::nullopt, 0 }));

    a->setValue("timestamp", at(10));
    b->setValue("title", "b2");
    view().processPendingChanges();
    EXPECT_THAT(shown(), ElementsAre("a", "d", "c", "b2"));
    EXPECT_THAT(recorder.events, ElementsAre(Event { ResultsChangeType::Move, 3, 0 }, Event { ResultsChangeType::Update, 2, 3 }));

    c->setValue("isPinned", true);
    view().deleteObject(*a);
    view().processPendingChanges();
    EXPECT_THAT(shown(), ElementsAre("d", "b2"));
    EXPECT_THAT(recorder.events, ElementsAre(Event { ResultsChangeType::Delete, 2, std::nullopt }, Event { ResultsChangeType::Delete, 0, std::nullopt }));
    EXPECT_EQ(recorder.willChange, recorder.didChange);

    const int batches = recorder.didChange;
    ASSERT_TRUE(view().save());
    view().processPendingChanges();
    EXPECT_EQ(recorder.didChange, batches) << "a save changes no result";
}

TEST_F(FetchedResultsControllerTest, FollowsBackgroundSavesThroughTheMerge)
{
    insertItem(view(), "old", 1);
    ASSERT_TRUE(view().save());
    start(unpinnedNewestFirst());
    auto background = container->newBackgroundContext();
    ASSERT_TRUE(background);
    (*background)->performAndWait([&] {
        insertItem(**background, "new", 5);
        ASSERT_TRUE((*background)->save());
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->numberOfObjects() == 2; }));
    EXPECT_THAT(shown(), ElementsAre("new", "old"));
    EXPECT_THAT(recorder.diff.insertions, ElementsAre(0u));
    background->reset();
}

TEST_F(FetchedResultsControllerTest, MembershipThroughAToManyRelationship)
{
    ManagedObject* pinboard = view().insertNewObject("Pinboard");
    ManagedObject* item = insertItem(view(), "x", 1);
    ASSERT_TRUE(view().save());
    FetchRequest request("Item");
    request.predicate = Predicate::any("lists", ComparisonOperator::Equal, pinboard->objectID());
    start(request);
    EXPECT_EQ(controller->numberOfObjects(), 0u);
    pinboard->addObject("items", *item);
    view().processPendingChanges();
    EXPECT_THAT(shown(), ElementsAre("x"));
    EXPECT_EQ(controller->indexOf(*item), 0u);
}

TEST_F(FetchedResultsControllerTest, UndoIsFollowedLikeAnyChange)
{
    UndoManager undoManager;
    view().setUndoManager(&undoManager);
    start(unpinnedNewestFirst());
    insertItem(view(), "undone", 1);
    Platform::drainMainQueue();
    EXPECT_EQ(controller->numberOfObjects(), 1u);
    undoManager.undo();
    view().processPendingChanges();
    EXPECT_EQ(controller->numberOfObjects(), 0u);
    EXPECT_THAT(recorder.diff.deletions, ElementsAre(0u));
    view().setUndoManager(nullptr);
}

TEST_F(FetchedResultsControllerTest, FailingFetchLeavesAnEmptyResultAndAnError)
{
    FetchRequest request("Item");
    request.predicate = Key("nope") == Value(1);
    controller = std::make_unique<FetchedResultsController>(view(), request);
    EXPECT_FALSE(controller->performFetch());
    EXPECT_EQ(controller->numberOfObjects(), 0u);
}

// Objects inserted before the fetch are shown at once but announced later:
// the announcement must not place them a second time, while new objects of
// the same batch are placed among the old ones.
TEST_F(FetchedResultsControllerTest, InsertionsShownBeforeTheirAnnouncementAreNotAddedTwice)
{
    insertItem(view(), "stored", 10);
    ASSERT_TRUE(view().save());
    view().processPendingChanges();
    insertItem(view(), "early", 20);
    start(unpinnedNewestFirst());
    ASSERT_THAT(shown(), ElementsAre("early", "stored"));
    insertItem(view(), "top", 30);
    insertItem(view(), "middle", 15);
    insertItem(view(), "bottom", 5);
    view().processPendingChanges();
    EXPECT_THAT(shown(), ElementsAre("top", "early", "middle", "stored", "bottom"));
    EXPECT_THAT(recorder.diff.insertions, ElementsAre(0u, 2u, 4u));
    EXPECT_TRUE(recorder.diff.deletions.empty());

    // New objects alone take the short road; their places must be the same.
    insertItem(view(), "second", 25);
    insertItem(view(), "first", 40);
    insertItem(view(), "last", 1);
    view().processPendingChanges();
    EXPECT_THAT(shown(), ElementsAre("first", "top", "second", "early", "middle", "stored", "bottom", "last"));
    EXPECT_THAT(recorder.diff.insertions, ElementsAre(0u, 2u, 7u));
    EXPECT_EQ(controller->indexOf(*controller->objectAt(7)), 7u);
}

// How a random test's result starts: over objects the view context holds,
// or over rows a reopened store answers as keys, made a few at a time.
struct StartCase {
    const char* name;
    std::size_t batchSize;
    bool reopens;
};
const StartCase kStartCases[] = {
    { "objects_held", 20, false },
    { "keys_in_batches_of_three", 3, true },
};

class RandomChangesTest : public FetchedResultsControllerTest, public testing::WithParamInterface<StartCase> {
protected:
    void startOverSaved()
    {
        if (GetParam().reopens)
            reopen();
        FetchRequest request = unpinnedNewestFirst();
        request.fetchBatchSize = GetParam().batchSize;
        start(request);
    }
};

// Random batches of inserts, deletes, sort-key changes (to no date too),
// other changes, predicate flips, saves and rollbacks (fixed seeds). After
// each batch the controller must show what a fresh fetch shows, and its
// reported diff must turn the previous list into the new one.
TEST_P(RandomChangesTest, MatchesAFreshFetchOverRandomBatches)
{
    for (int index = 0; index < 30; ++index)
        insertItem(view(), QStringLiteral("s%1").arg(index), index);
    // Undated: the dates kept with the keys are no longer all integers.
    insertItem(view(), "undated", 0)->setValue("timestamp", Value());
    ASSERT_TRUE(view().save());
    startOverSaved();

    std::mt19937 random(20240601);
    int created = 0;
    for (int batch = 0; batch < 150; ++batch) {
        SCOPED_TRACE("batch " + std::to_string(batch));
        auto everything = view().fetch(FetchRequest("Item"));
        ASSERT_TRUE(everything);
        std::vector<ManagedObject*> live = *everything;
        const int operations = 1 + static_cast<int>(random() % 5);
        for (int operation = 0; operation < operations; ++operation) {
            const int kind = static_cast<int>(random() % 8);
            ManagedObject* target = live.empty() ? nullptr : live[random() % live.size()];
            if (kind == 0 || !target) {
                live.push_back(insertItem(view(), QStringLiteral("n%1").arg(created++), static_cast<int>(random() % 60)));
            } else if (kind == 1) {
                view().deleteObject(*target);
                live.erase(std::find(live.begin(), live.end(), target));
            } else if (kind == 2 || kind == 3) {
                target->setValue("timestamp", at(static_cast<int>(random() % 60)));
            } else if (kind == 4) {
                target->setValue("title", target->stringValue("title").value_or("") + "'");
            } else if (kind == 5) {
                target->setValue("isPinned", !target->boolValue("isPinned").value_or(false));
            } else if (kind == 6) {
                target->setValue("timestamp", Value());
            } else {
                target->setValue("timestamp", target->value("timestamp")); // no change at all
            }
        }
        const int settle = static_cast<int>(random() % 10);
        if (settle == 0) {
            ASSERT_TRUE(view().save());
        } else if (settle == 1) {
            view().rollback();
        }
        const std::vector<ManagedObject*> before = controller->fetchedObjects();
        const int reportsBefore = recorder.didChange;
        view().processPendingChanges();

        FetchRequest fresh = unpinnedNewestFirst();
        fresh.fetchBatchSize = 0;
        auto expected = view().fetch(fresh);
        ASSERT_TRUE(expected);
        ASSERT_EQ(controller->fetchedObjects(), *expected);
        if (recorder.didChange == reportsBefore) {
            EXPECT_EQ(before, *expected);
            continue;
        }
        ASSERT_EQ(recorder.before, before);
        auto rebuilt = applied(before, recorder.diff, *expected);
        ASSERT_TRUE(rebuilt);
        EXPECT_EQ(*rebuilt, *expected);
        EXPECT_EQ(recorder.events.size(), recorder.diff.deletions.size() + recorder.diff.insertions.size()
                + recorder.diff.moves.size() + recorder.diff.updates.size());
    }
}

// Changes that arrive through merges of another context's saves, and
// through undo and redo, must be followed as exactly as local edits.
TEST_P(RandomChangesTest, MatchesAFreshFetchAcrossMergesAndUndo)
{
    for (int index = 0; index < 20; ++index)
        insertItem(view(), QStringLiteral("s%1").arg(index), index);
    ASSERT_TRUE(view().save());
    startOverSaved();
    UndoManager undoManager;
    view().setUndoManager(&undoManager);
    auto made = container->newBackgroundContext();
    ASSERT_TRUE(made);
    ManagedObjectContext& background = **made;
    int merges = 0;
    auto subscription = view().observeDidMerge([&](const DidMergeNotice&) { ++merges; });

    std::mt19937 random(7);
    for (int batch = 0; batch < 60; ++batch) {
        SCOPED_TRACE("batch " + std::to_string(batch));
        const std::vector<ManagedObject*> before = controller->fetchedObjects();
        const int reportsBefore = recorder.didChange;
        const int kind = static_cast<int>(random() % 4);
        if (kind == 0) {
            // Another context inserts, deletes and re-dates some items.
            const int seed = static_cast<int>(random());
            background.performAndWait([&] {
                std::mt19937 local(static_cast<unsigned>(seed));
                auto items = background.fetch(FetchRequest("Item"));
                ASSERT_TRUE(items);
                for (int step = 0; step < 3; ++step) {
                    const int what = static_cast<int>(local() % 3);
                    if (what == 0 || items->empty()) {
                        insertItem(background, QStringLiteral("bg%1").arg(local() % 1000), static_cast<int>(local() % 50));
                    } else {
                        ManagedObject* target = items->at(local() % items->size());
                        if (target->isDeleted())
                            continue;
                        if (what == 1)
                            background.deleteObject(*target);
                        else
                            target->setValue("timestamp", at(static_cast<int>(local() % 50)));
                    }
                }
                ASSERT_TRUE(background.save());
            });
            const int expectedMerges = merges + 1;
            ASSERT_TRUE(runMainLoopUntil([&] { return merges == expectedMerges; }));
        } else if (kind == 1 && undoManager.canUndo()) {
            undoManager.undo();
            ASSERT_TRUE(view().save());
        } else if (kind == 2 && undoManager.canRedo()) {
            undoManager.redo();
            ASSERT_TRUE(view().save());
        } else {
            auto items = view().fetch(FetchRequest("Item"));
            ASSERT_TRUE(items);
            if (!items->empty()) {
                ManagedObject* target = items->at(random() % items->size());
                if (random() % 2)
                    target->setValue("timestamp", at(static_cast<int>(random() % 50)));
                else
                    view().deleteObject(*target);
            }
            insertItem(view(), QStringLiteral("v%1").arg(batch), static_cast<int>(random() % 50));
            ASSERT_TRUE(view().save());
            Platform::drainMainQueue(); // closes the undo group
        }
        view().processPendingChanges();

        FetchRequest fresh = unpinnedNewestFirst();
        fresh.fetchBatchSize = 0;
        auto expected = view().fetch(fresh);
        ASSERT_TRUE(expected);
        ASSERT_EQ(controller->fetchedObjects(), *expected);
        if (recorder.didChange != reportsBefore) {
            auto rebuilt = applied(recorder.before, recorder.diff, *expected);
            ASSERT_TRUE(rebuilt);
            EXPECT_EQ(*rebuilt, *expected);
        } else {
            EXPECT_EQ(before, *expected);
        }
    }
    view().setUndoManager(nullptr);
    made->reset();
}

INSTANTIATE_TEST_SUITE_P(Cases, RandomChangesTest, testing::ValuesIn(kStartCases),
    [](const auto& row) { return std::string(row.param.name); });

// The saved items' ids, newest (by timestamp) first; the items are then
// forgotten by a reopened store, so that the view context holds no object.
std::vector<ObjectID> savedNewestFirst(std::vector<ManagedObject*> items)
{
    std::sort(items.begin(), items.end(), [](ManagedObject* lhs, ManagedObject* rhs) {
        return *lhs->dateValue("timestamp") > *rhs->dateValue("timestamp");
    });
    std::vector<ObjectID> ids;
    for (ManagedObject* item : items)
        ids.push_back(item->objectID());
    return ids;
}

// The places of `ids` whose object the view context holds.
std::vector<std::size_t> madeRows(ManagedObjectContext& context, const std::vector<ObjectID>& ids)
{
    std::vector<std::size_t> made;
    for (std::size_t index = 0; index < ids.size(); ++index) {
        if (context.registeredObject(ids[index]))
            made.push_back(index);
    }
    return made;
}

std::vector<std::size_t> rowsFrom(std::size_t first, std::size_t last)
{
    std::vector<std::size_t> rows;
    for (std::size_t index = first; index < last; ++index)
        rows.push_back(index);
    return rows;
}

// A long result with a batch size costs keys: the fetch makes no object, and
// asking for one makes the objects of its batch alone, their rows loaded.
TEST_F(FetchedResultsControllerTest, ABatchedResultMakesOnlyTheBatchesAskedFor)
{
    std::vector<ManagedObject*> items;
    for (int index = 0; index < 100; ++index)
        items.push_back(insertItem(view(), QString::number(index), index));
    ASSERT_TRUE(view().save());
    const std::vector<ObjectID> ids = savedNewestFirst(items);
    reopen();
    FetchRequest request = unpinnedNewestFirst();
    request.fetchBatchSize = 10;
    start(request);
    ASSERT_EQ(controller->numberOfObjects(), 100u);
    EXPECT_THAT(madeRows(view(), ids), testing::IsEmpty());

    ManagedObject* object = controller->objectAt(55);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->objectID(), ids[55]);
    EXPECT_FALSE(object->isFault()) << "its row was loaded with its batch";
    EXPECT_EQ(madeRows(view(), ids), rowsFrom(50, 60));
    EXPECT_EQ(controller->indexOf(*object), 55u);
    EXPECT_EQ(object->stringValue("title"), QStringLiteral("44"));
    EXPECT_EQ(controller->objectAt(59), view().registeredObject(ids[59]));
    EXPECT_EQ(madeRows(view(), ids), rowsFrom(50, 60));
}

// A result that grows one object at a time, read as the panel's list reads
// it: each new object is asked for once, when its card is made, and the
// cards shown keep reading their objects through the pointers they hold.
// Only about as many objects as the batches it keeps stay loaded; without
// that bound every object would be read back whole as its card went by.
TEST_F(FetchedResultsControllerTest, AResultGrowingOneObjectAtATimeKeepsOnlyTheObjectsInUseLoaded)
{
    constexpr int kCopies = 300;
    constexpr std::size_t kCardsShown = 8;
    recorder.keepsBefore = false;
    start(unpinnedNewestFirst());
    std::vector<ManagedObject*> items;
    std::deque<ManagedObject*> cards;
    for (int index = 0; index < kCopies; ++index) {
        items.push_back(insertItem(view(), QString::number(index), index));
        ASSERT_TRUE(view().save());
        view().processPendingChanges();
        cards.push_front(controller->objectAt(0));
        if (cards.size() > kCardsShown)
            cards.pop_back();
        for (ManagedObject* card : cards)
            ASSERT_TRUE(card->stringValue("title"));
    }
    const auto loaded = std::count_if(items.begin(), items.end(), [](ManagedObject* item) { return !item->isFault(); });
    EXPECT_LE(loaded, 4 * 20) << "of " << kCopies;
    EXPECT_EQ(controller->objectAt(0)->stringValue("title"), QString::number(kCopies - 1));
    EXPECT_EQ(controller->objectAt(kCopies - 1)->stringValue("title"), QStringLiteral("0"));
}

// Following changes of a long result reads no other row: a new object and
// an object whose sort key another context changed find their places by the
// sort values kept with the keys.
TEST_F(FetchedResultsControllerTest, ChangesToALongBatchedResultMakeNoOtherObject)
{
    constexpr int kCount = 2000;
    std::vector<ManagedObject*> items;
    for (int index = 0; index < kCount; ++index)
        items.push_back(insertItem(view(), QString::number(index), index));
    ASSERT_TRUE(view().save());
    const std::vector<ObjectID> ids = savedNewestFirst(items);
    reopen();
    recorder.keepsBefore = false;
    start(unpinnedNewestFirst());
    ASSERT_NE(controller->objectAt(0), nullptr);
    ASSERT_EQ(madeRows(view(), ids), rowsFrom(0, 20));

    // Unsaved, into the middle: it sorts before the stored item of its second.
    ManagedObject* middle = insertItem(view(), "middle", kCount / 2);
    view().processPendingChanges();
    EXPECT_THAT(recorder.diff.insertions, ElementsAre(std::size_t(kCount / 2 - 1)));
    EXPECT_EQ(controller->indexOf(*middle), std::size_t(kCount / 2 - 1));
    ASSERT_TRUE(view().save());
    view().processPendingChanges();
    EXPECT_EQ(madeRows(view(), ids), rowsFrom(0, 20));

    // Another context moves the oldest item to the top.
    auto background = container->newBackgroundContext();
    ASSERT_TRUE(background);
    int merges = 0;
    auto merged = view().observeDidMerge([&](const DidMergeNotice&) { ++merges; });
    (*background)->performAndWait([&] {
        auto oldest = (*background)->existingObject(ids.back());
        ASSERT_TRUE(oldest);
        (*oldest)->setValue("timestamp", at(kCount + 5));
        ASSERT_TRUE((*background)->save());
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return merges == 1; }));
    EXPECT_THAT(recorder.diff.moves, ElementsAre(std::pair<std::size_t, std::size_t>(kCount, 0)));
    EXPECT_EQ(controller->objectAt(0)->objectID(), ids.back());
    std::vector<std::size_t> expected = rowsFrom(0, 20);
    expected.push_back(ids.size() - 1);
    EXPECT_EQ(madeRows(view(), ids), expected);
    background->reset();
}

// A history too long to be read whole is read a window at a time; a change
// to rows past the window, which nobody has seen, is still told at their
// true places, so that a selection kept by index and the list drawn from
// the changes stay right.
TEST_F(FetchedResultsControllerTest, ChangesPastTheWindowOfALongResultAreToldWhereTheyAre)
{
    constexpr int kCount = 20'500;
    for (int index = 0; index < kCount; ++index)
        insertItem(view(), QString::number(index), index);
    ASSERT_TRUE(view().save());
    reopen();
    auto reader = container->newBackgroundContext();
    ASSERT_TRUE(reader);
    // The answer as the store now gives it, read apart from the controller.
    const auto stored = [&] {
        std::vector<ObjectID> ids;
        (*reader)->performAndWait([&] {
            FetchRequest request = unpinnedNewestFirst();
            request.fetchBatchSize = 0;
            auto fetched = (*reader)->fetch(request);
            EXPECT_TRUE(fetched);
            for (ManagedObject* object : fetched ? *fetched : std::vector<ManagedObject*>())
                ids.push_back(object->objectID());
            (*reader)->reset();
        });
        return ids;
    };
    recorder.keepsBefore = false;
    start(unpinnedNewestFirst());
    std::vector<ObjectID> before = stored();
    ASSERT_EQ(controller->numberOfObjects(), before.size());
    const ObjectID selected = before[3];
    ASSERT_EQ(controller->objectAt(3)->objectID(), selected);

    const auto object = [&](const ObjectID& id) {
        auto found = view().existingObject(id);
        EXPECT_TRUE(found);
        return found ? *found : nullptr;
    };
    struct Case {
        const char* change;
        std::function<void(const std::vector<ObjectID>&)> make;
    };
    const std::vector<Case> cases {
        { "a deep item deleted", [&](const std::vector<ObjectID>& ids) { view().deleteObject(*object(ids[15'000])); } },
        { "the oldest item copied again goes on top",
            [&](const std::vector<ObjectID>& ids) { object(ids.back())->setValue("timestamp", at(kCount + 100)); } },
        { "a deep item dated older goes deeper",
            [&](const std::vector<ObjectID>& ids) { object(ids[4'000])->setValue("timestamp", at(kCount / 4)); } },
        { "a new item with an old date lands among the unread rows", [&](const std::vector<ObjectID>&) { insertItem(view(), "late", 7'000); } },
        { "a deep item and a shown one deleted together",
            [&](const std::vector<ObjectID>& ids) {
                view().deleteObject(*object(ids[19'000]));
                view().deleteObject(*object(ids[1]));
            } },
        { "a deep item leaves the answer",
            [&](const std::vector<ObjectID>& ids) { object(ids[10'000])->setValue("isPinned", true); } },
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(step.change);
        const int changes = recorder.didChange;
        step.make(before);
        ASSERT_TRUE(view().save());
        view().processPendingChanges();
        const std::vector<ObjectID> after = stored();
        ASSERT_GT(recorder.didChange, changes);
        EXPECT_EQ(controller->numberOfObjects(), after.size());
        const auto made = applied(before, recorder.diff, after);
        ASSERT_TRUE(made) << "the changes do not fit the list";
        ASSERT_EQ(*made, after);
        // The selection follows its item by the changes alone.
        const auto place = std::find(made->begin(), made->end(), selected) - made->begin();
        EXPECT_EQ(controller->objectAt(static_cast<std::size_t>(place))->objectID(), selected);
        before = after;
    }
    reader->reset();
}

// Another context deletes a row this context never made an object for: the
// deletion is reported all the same, by the row's place, with no object.
TEST_F(FetchedResultsControllerTest, AMergedDeletionOfARowNeverMadeHereIsReported)
{
    std::vector<ManagedObject*> items;
    for (int index = 0; index < 30; ++index)
        items.push_back(insertItem(view(), QString::number(index), index));
    ASSERT_TRUE(view().save());
    const std::vector<ObjectID> ids = savedNewestFirst(items);
    reopen();
    recorder.keepsBefore = false;
    FetchRequest request = unpinnedNewestFirst();
    request.fetchBatchSize = 5;
    start(request);
    ASSERT_EQ(view().registeredObject(ids[20]), nullptr);

    auto background = container->newBackgroundContext();
    ASSERT_TRUE(background);
    (*background)->performAndWait([&] {
        auto doomed = (*background)->existingObject(ids[20]);
        ASSERT_TRUE(doomed);
        (*background)->deleteObject(**doomed);
        ASSERT_TRUE((*background)->save());
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->numberOfObjects() == 29; }));
    EXPECT_THAT(recorder.diff.deletions, ElementsAre(20u));
    EXPECT_THAT(recorder.events, ElementsAre(Event { ResultsChangeType::Delete, 20, std::nullopt }));
    EXPECT_EQ(view().registeredObject(ids[20]), nullptr);
    FetchRequest fresh = unpinnedNewestFirst();
    fresh.fetchBatchSize = 0;
    auto expected = view().fetch(fresh);
    ASSERT_TRUE(expected);
    EXPECT_EQ(controller->fetchedObjects(), *expected);
    background->reset();
}

// Members of a list are read through the join table: by their keys when they
// are few, else by walking the sort key's index; either way in the order,
// with the offset and the limit, that the store's own query gives.
struct MembershipCase {
    const char* name;
    int members;
    int others;
    std::size_t offset;
    std::size_t limit;
};
const MembershipCase kMembershipCases[] = {
    { "few_members_read_by_key", 6, 200, 0, 0 },
    { "most_rows_members_walk_the_index", 150, 10, 0, 0 },
    { "few_members_with_offset_and_limit", 6, 200, 2, 3 },
    { "most_members_with_offset_and_limit", 150, 10, 20, 7 },
};

class MembershipResultsTest : public StoreTest, public testing::WithParamInterface<MembershipCase> { };

TEST_P(MembershipResultsTest, ListsTheMembersInTheStoresOrder)
{
    const MembershipCase& test = GetParam();
    ManagedObject* pinboard = view().insertNewObject("Pinboard");
    ManagedObject* other = view().insertNewObject("Pinboard");
    std::mt19937 random(11);
    for (int index = 0; index < test.members + test.others; ++index) {
        // Few distinct seconds: many ties, ordered by key.
        ManagedObject* item = insertItem(view(), QString::number(index), static_cast<int>(random() % 40));
        (index < test.members ? pinboard : other)->addObject("items", *item);
    }
    ASSERT_TRUE(view().save());
    const ObjectID pinboardID = pinboard->objectID();
    reopen();
    FetchRequest request("Item");
    request.predicate = Predicate::any("lists", ComparisonOperator::Equal, pinboardID);
    request.sortDescriptors = { { "timestamp", SortOrder::Descending } };
    request.fetchOffset = test.offset;
    request.fetchLimit = test.limit;
    request.fetchBatchSize = 4;
    FetchedResultsController controller(view(), request);
    ASSERT_TRUE(controller.performFetch());

    request.fetchBatchSize = 0;
    auto expected = view().fetch(request);
    ASSERT_TRUE(expected);
    const std::size_t wanted = std::min<std::size_t>(test.limit > 0 ? test.limit : test.members, test.members - test.offset);
    ASSERT_EQ(expected->size(), wanted);
    EXPECT_EQ(controller.fetchedObjects(), *expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MembershipResultsTest, testing::ValuesIn(kMembershipCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace

// A long result gone hears nothing more, and the objects it showed and
// their context go on as before.
TEST_F(FetchedResultsControllerTest, LongResultGoneHearsNothingAndLeavesItsObjectsAlone)
{
    constexpr int kCount = 5000;
    for (int index = 0; index < kCount; ++index)
        insertItem(view(), QString::number(index), index);
    ASSERT_TRUE(view().save());
    start(unpinnedNewestFirst());
    ASSERT_EQ(controller->numberOfObjects(), std::size_t(kCount));
    ManagedObject* newest = controller->objectAt(0);
    controller.reset();
    recorder = {};

    newest->setValue("title", "renamed");
    insertItem(view(), "latest", kCount + 1);
    view().processPendingChanges();
    EXPECT_EQ(recorder.willChange, 0);
    start(unpinnedNewestFirst());
    EXPECT_EQ(controller->numberOfObjects(), std::size_t(kCount + 1));
    const std::vector<QString> titles = shown();
    EXPECT_THAT(std::vector<QString>(titles.begin(), titles.begin() + 2), ElementsAre("latest", "renamed"));
}
