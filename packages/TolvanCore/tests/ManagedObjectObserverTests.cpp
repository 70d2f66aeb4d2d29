#include "CollectionTestStore.h"

#include <TolvanCore/ManagedObjectObserver.h>

#include <MainLoop.h>

#include <Platform/DispatchQueue.h>

#include <gmock/gmock.h>

#include <optional>
#include <set>

namespace {

using namespace CollectionTestStore;
using Platform::ManagedObject;
using Platform::ObjectsDidChangeNotice;
using TolvanCore::ManagedObjectChange;
using TolvanCore::ManagedObjectContextChange;
using TolvanCore::ManagedObjectContextObserver;
using TolvanCore::ManagedObjectObserver;
using testing::ElementsAre;
using testing::IsEmpty;

using ObserverTest = StoreTest;

TEST_F(ObserverTest, SingleObjectObserverReportsUpdatesAndItsDeletionOnce)
{
    Note* note = insertNote(view(), "watched", 1);
    Note* other = insertNote(view(), "other", 2);
    save(view());

    std::vector<std::pair<Note*, ManagedObjectChange>> reported;
    ManagedObjectObserver<Note> observer(*note, [&](Note& changed, ManagedObjectChange change) { reported.emplace_back(&changed, change); });

    other->setTitle("not watched");
    view().processPendingChanges();
    EXPECT_THAT(reported, IsEmpty());

    note->setTitle("changed");
    view().processPendingChanges();
    view().deleteObject(*note);
    view().processPendingChanges();
    save(view());
    EXPECT_THAT(reported, ElementsAre(std::pair { note, ManagedObjectChange::Update }, std::pair { note, ManagedObjectChange::Delete }));
}

TEST_F(ObserverTest, ObjectObservedBeforeItsFirstSaveIsFollowedAfterIt)
{
    Note* note = insertNote(view(), "new", 1);
    view().processPendingChanges();
    std::vector<ManagedObjectChange> reported;
    ManagedObjectObserver<Note> observer(*note, [&](Note&, ManagedObjectChange change) { reported.push_back(change); });
    save(view());
    view().deleteObject(*note);
    view().processPendingChanges();
    EXPECT_THAT(reported, ElementsAre(ManagedObjectChange::Delete));
}

TEST_F(ObserverTest, ReleasedObserverReportsNothing)
{
    Note* note = insertNote(view(), "watched", 1);
    save(view());
    int calls = 0;
    auto observer = std::make_unique<ManagedObjectObserver<Note>>(*note, [&](Note&, ManagedObjectChange) { ++calls; });
    observer.reset();
    note->setTitle("changed");
    view().deleteObject(*note);
    view().processPendingChanges();
    EXPECT_EQ(calls, 0);
}

TEST_F(ObserverTest, ChangeMergedFromAnotherContextIsReported)
{
    Note* note = insertNote(view(), "watched", 1);
    save(view());
    std::vector<ManagedObjectChange> reported;
    ManagedObjectObserver<Note> observer(*note, [&](Note&, ManagedObjectChange change) { reported.push_back(change); });

    auto made = container->newBackgroundContext();
    ASSERT_TRUE(made) << made.error().message;
    std::unique_ptr<Platform::ManagedObjectContext> background = std::move(*made);
    const Platform::ObjectID id = note->objectID();
    background->queue().sync([&] {
        auto found = background->existingObject(id);
        ASSERT_TRUE(found);
        static_cast<Note*>(*found)->setTitle("from elsewhere");
        EXPECT_TRUE(background->save());
    });
    background.reset();
    ASSERT_TRUE(Platform::runMainLoopUntil([&] { return !reported.empty(); }));
    EXPECT_EQ(note->title(), "from elsewhere");
    EXPECT_THAT(reported, testing::Each(testing::AnyOf(ManagedObjectChange::Update, ManagedObjectChange::Refresh)));
}

// Notices crafted by hand reach cases a context never posts, such as one
// object in two sets.
class ContextObserverTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        a = insertNote(view(), "a", 1);
        b = insertNote(view(), "b", 2);
        c = insertNote(view(), "c", 3);
        save(view());
        observer = std::make_unique<ManagedObjectContextObserver>(view());
        observer->setContextChangeHandler([this](const ObjectsDidChangeNotice&, const std::vector<ManagedObjectContextChange>& changes) {
            contextCalls.push_back(changes);
        });
        observer->handlerForManagedObjectID()[a->objectID()] = [this](ManagedObject& object, ManagedObjectChange change) {
            objectCalls.emplace_back(&object, change);
        };
    }

    void TearDown() override
    {
        observer.reset();
        StoreTest::TearDown();
    }

    Note* a { nullptr };
    Note* b { nullptr };
    Note* c { nullptr };
    std::unique_ptr<ManagedObjectContextObserver> observer;
    std::vector<std::vector<ManagedObjectContextChange>> contextCalls;
    std::vector<std::pair<ManagedObject*, ManagedObjectChange>> objectCalls;
};

struct PriorityCase {
    const char* name;
    bool inserted, updated, deleted, refreshed;
    ManagedObjectChange expected;
};

const PriorityCase kPriorityCases[] = {
    { "inserted_and_updated_is_insert", true, true, false, false, ManagedObjectChange::Insert },
    { "updated_and_deleted_is_update", false, true, true, false, ManagedObjectChange::Update },
    { "deleted_and_refreshed_is_delete", false, false, true, true, ManagedObjectChange::Delete },
    { "refreshed_only_is_refresh", false, false, false, true, ManagedObjectChange::Refresh },
    { "in_every_set_is_insert", true, true, true, true, ManagedObjectChange::Insert },
};

class ContextObserverPriorityTest : public ContextObserverTest, public testing::WithParamInterface<PriorityCase> { };

TEST_P(ContextObserverPriorityTest, ReportsAnObjectOnceByItsStrongestChange)
{
    const PriorityCase& row = GetParam();
    ObjectsDidChangeNotice notice;
    if (row.inserted)
        notice.inserted = { a };
    if (row.updated)
        notice.updated = { a, b };
    if (row.deleted)
        notice.deleted = { a };
    if (row.refreshed)
        notice.refreshed = { a };
    observer->handleObjectsDidChange(notice);
    EXPECT_THAT(objectCalls, ElementsAre(std::pair<ManagedObject*, ManagedObjectChange> { a, row.expected }));
}

INSTANTIATE_TEST_SUITE_P(Cases, ContextObserverPriorityTest, testing::ValuesIn(kPriorityCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ContextObserverTest, WholeContextHandlerGetsEveryChangeInKindOrder)
{
    ObjectsDidChangeNotice notice;
    notice.inserted = { b };
    notice.updated = { c };
    notice.deleted = { a };
    notice.refreshed = { b };
    observer->handleObjectsDidChange(notice);
    ASSERT_EQ(contextCalls.size(), 1u);
    EXPECT_THAT(contextCalls[0], ElementsAre(ManagedObjectContextChange { ManagedObjectChange::Insert, b },
                                     ManagedObjectContextChange { ManagedObjectChange::Delete, a },
                                     ManagedObjectContextChange { ManagedObjectChange::Update, c },
                                     ManagedObjectContextChange { ManagedObjectChange::Refresh, b }));
}

TEST_F(ContextObserverTest, NoticeOfOtherObjectsReachesOnlyTheWholeContextHandler)
{
    ObjectsDidChangeNotice notice;
    notice.updated = { b, c };
    observer->handleObjectsDidChange(notice);
    EXPECT_EQ(contextCalls.size(), 1u);
    EXPECT_THAT(objectCalls, IsEmpty());
}

TEST_F(ContextObserverTest, EmptyNoticeStillCallsTheWholeContextHandler)
{
    observer->handleObjectsDidChange(ObjectsDidChangeNotice {});
    ASSERT_EQ(contextCalls.size(), 1u);
    EXPECT_THAT(contextCalls[0], IsEmpty());
}

TEST_F(ContextObserverTest, DisabledObserverCallsNoHandler)
{
    observer->setEnabled(false);
    a->setTitle("changed");
    view().processPendingChanges();
    ObjectsDidChangeNotice notice;
    notice.updated = { a };
    observer->handleObjectsDidChange(notice);
    EXPECT_THAT(contextCalls, IsEmpty());
    EXPECT_THAT(objectCalls, IsEmpty());

    observer->setEnabled(true);
    a->setTitle("again");
    view().processPendingChanges();
    EXPECT_THAT(objectCalls, ElementsAre(std::pair<ManagedObject*, ManagedObjectChange> { a, ManagedObjectChange::Update }));
}

TEST_F(ContextObserverTest, NoticesOfAnotherContextAreNotReceived)
{
    auto made = container->newBackgroundContext();
    ASSERT_TRUE(made) << made.error().message;
    std::unique_ptr<Platform::ManagedObjectContext> background = std::move(*made);
    background->queue().sync([&] {
        insertNote(*background, "unsaved elsewhere", 9);
        background->processPendingChanges();
    });
    Platform::drainMainQueue();
    EXPECT_THAT(contextCalls, IsEmpty());
    background.reset();
}

TEST_F(ContextObserverTest, HandlerRemovedByAnEarlierHandlerIsNotCalled)
{
    int bCalls = 0;
    observer->handlerForManagedObjectID()[a->objectID()] = [this](ManagedObject&, ManagedObjectChange) {
        observer->handlerForManagedObjectID().erase(b->objectID());
    };
    observer->handlerForManagedObjectID()[b->objectID()] = [&](ManagedObject&, ManagedObjectChange) { ++bCalls; };
    ObjectsDidChangeNotice notice;
    notice.updated = { a, b };
    observer->handleObjectsDidChange(notice);
    EXPECT_EQ(bCalls, 0);
}

TEST(ManagedObjectObserverDeathTest, ObjectWithoutAContextStopsTheProcess)
{
    Note detached;
    EXPECT_DEATH(ManagedObjectObserver<Note>(detached, [](Note&, ManagedObjectChange) { }), "has no managed object context");
}

} // namespace
