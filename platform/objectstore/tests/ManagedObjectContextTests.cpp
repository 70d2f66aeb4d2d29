/*
 * Drives a managed object context against a store and checks what its callers can rely on: hooks,
 * saving and rolling back, relationships, notices, queue rules and faults. Many tests walk the
 * same path: build objects in view(), save, copy the ObjectID, call reopen() and look the object
 * up again, so that the last checks read what the store holds and not what memory still had. The
 * id has to be taken after the save, because the save replaces the temporary id with a permanent
 * one. Pointers from before reopen() are replaced by fresh lookups. The table-driven suites near
 * the end run one scenario over several ways to change or hold an object.
 */
#include "TestModel.h"

#include "MainLoop.h"

#include <Platform/DispatchQueue.h>
#include <Platform/FetchedResultsController.h>
#include <Platform/UndoManager.h>

#include <Platform/ObjectStoreError.h>

#include <gmock/gmock.h>

#include <atomic>

namespace {

using namespace Platform;
using namespace TestModel;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

class ManagedObjectContextTest : public StoreTest { };

// Newest first: an item made with time 2 comes before one made with time 1, whatever the order of
// insertion. The rollback test relies on this when it expects "doomed" before "kept".
FetchRequest itemsByTimestamp()
{
    FetchRequest request("Item");
    request.sortDescriptors = { { "timestamp", SortOrder::Descending } };
    return request;
}

TEST_F(ManagedObjectContextTest, InsertRunsTheHookAndSaveGivesPermanentIds)
{
    // The last number becomes the timestamp at(1), checked again after reopening. The test itself
    // sets neither createdAt nor displayOrder, so finding them filled right away shows that
    // insertion supplied them.
    ManagedObject* item = insertItem(view(), "first", 1);
    EXPECT_TRUE(item->isInserted());
    EXPECT_TRUE(item->objectID().isTemporary());
    EXPECT_TRUE(item->dateValue("createdAt").has_value());
    EXPECT_EQ(item->integerValue("displayOrder"), 0);
    EXPECT_TRUE(view().hasChanges());

    ASSERT_TRUE(view().save());
    EXPECT_FALSE(item->objectID().isTemporary());
    EXPECT_FALSE(item->isInserted());
    EXPECT_FALSE(view().hasChanges());
    // The save changed the key under which the context knows the object. Looking up the new id
    // must give the very same pointer, or a second instance for one row could appear.
    EXPECT_EQ(view().registeredObject(item->objectID()), item);

    // Copied before reopen(), since the item belongs to the context that is being left behind.
    const ObjectID id = item->objectID();
    reopen();
    auto found = view().existingObject(id);
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ((*found)->stringValue("title"), "first");
    EXPECT_EQ((*found)->dateValue("timestamp"), at(1));
}

TEST_F(ManagedObjectContextTest, ValuesOfEveryKindSurviveTheStore)
{
    ManagedObject* item = insertItem(view(), "kinds", 5, "TextItem");
    item->setValue("score", 2.5);
    item->setValue("isPinned", true);
    item->setValue("link", QUrl("https://example.org/a?b=c"));
    // 2^40 is 1,099,511,627,776, far outside 32 bits, so a narrowing anywhere on the way to the
    // store and back would change the number.
    item->setValue("displayOrder", qint64(1) << 40);
    // A transformable value has to pass through its codec twice, encoded by the save and decoded
    // by the first read after reopening.
    item->setValue("preview", Value::transformed(RichText { "rich", true }));
    ASSERT_TRUE(view().save());
    const ObjectID id = item->objectID();
    reopen();

    ManagedObject* loaded = *view().existingObject(id);
    EXPECT_EQ(loaded->entity().name(), "TextItem");
    // The row must come back as the C++ class of its own entity and not as a plain Item, or code
    // that casts to the subclass would get null.
    EXPECT_NE(dynamic_cast<TextItem*>(loaded), nullptr);
    EXPECT_EQ(loaded->doubleValue("score"), 2.5);
    EXPECT_EQ(loaded->boolValue("isPinned"), true);
    EXPECT_EQ(loaded->urlValue("link"), QUrl("https://example.org/a?b=c"));
    EXPECT_EQ(loaded->integerValue("displayOrder"), qint64(1) << 40);
    EXPECT_EQ(loaded->transformedValue<RichText>("preview"), (RichText { "rich", true }));
    EXPECT_FALSE(loaded->value("title").isNull());
}

TEST_F(ManagedObjectContextTest, DynamicAccessReportsUnknownKeysAndWrongTypes)
{
    ManagedObject* item = insertItem(view(), "dynamic", 1);
    // The dynamic accessors hand back an error where the key or type does not fit, so a caller
    // with a key known only at run time can recover.
    auto missing = item->valueForKey("nope");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(hasCode(missing.error(), ObjectStoreErrorCode::UnknownKey));

    auto wrongType = item->setValueForKey("timestamp", Value("not a date"));
    ASSERT_FALSE(wrongType);
    EXPECT_TRUE(hasCode(wrongType.error(), ObjectStoreErrorCode::TypeMismatch));
    // A refused write must not touch the old value: the timestamp is still the at(1) given on
    // insertion.
    EXPECT_EQ(item->dateValue("timestamp"), at(1));

    ASSERT_TRUE(item->setValueForKey("title", Value("renamed")));
    EXPECT_EQ(item->valueForKey("title")->string(), "renamed");
    // An integer is a fine value for a double attribute; it is stored as a double.
    ASSERT_TRUE(item->setValueForKey("score", Value(3)));
    EXPECT_EQ(item->value("score").kind(), Value::Kind::Double);
}

TEST_F(ManagedObjectContextTest, RelationshipsKeepBothSidesInStep)
{
    ManagedObject* item = insertItem(view(), "a", 1);
    ManagedObject* first = view().insertNewObject("Application");
    first->setValue("bundleIdentifier", "org.first");
    ManagedObject* second = view().insertNewObject("Application");
    second->setValue("bundleIdentifier", "org.second");
    ManagedObject* pinboard = view().insertNewObject("Pinboard");

    // Setting the to-one side alone must fill the to-many side at once, before any save.
    item->setObject("application", first);
    EXPECT_THAT(first->objects("items"), ElementsAre(item));
    // An item has one application, so adding it to the second one is a move: the item now points
    // to second, and first must lose it without being told.
    second->addObject("items", *item);
    EXPECT_EQ(item->object("application"), second);
    EXPECT_TRUE(first->objects("items").empty());
    // Items and lists are many-to-many, so this addition displaces nothing; the item merely gains
    // one list.
    pinboard->addObject("items", *item);
    EXPECT_THAT(item->objects("lists"), ElementsAre(pinboard));
    ASSERT_TRUE(view().save());

    const ObjectID itemID = item->objectID();
    const ObjectID pinboardID = pinboard->objectID();
    reopen();
    // From here on both directions are read from the store, which shows that the move to
    // org.second was written and that no trace of org.first came back.
    ManagedObject* loaded = *view().existingObject(itemID);
    ASSERT_NE(loaded->object("application"), nullptr);
    EXPECT_EQ(loaded->object("application")->stringValue("bundleIdentifier"), "org.second");
    ASSERT_EQ(loaded->objects("lists").size(), 1u);
    EXPECT_EQ(loaded->objects("lists").front()->objectID(), pinboardID);
    EXPECT_EQ(loaded->objects("lists").front()->entity().name(), "Pinboard");
    // Identity matters here too: the pinboard's item must be the instance already loaded, not
    // another object for the same row.
    EXPECT_THAT(view().objectWithID(pinboardID)->objects("items"), ElementsAre(loaded));
}

TEST_F(ManagedObjectContextTest, RollbackForgetsEveryUnsavedChange)
{
    ManagedObject* kept = insertItem(view(), "kept", 1);
    ManagedObject* doomed = insertItem(view(), "doomed", 2);
    ASSERT_TRUE(view().save());

    // One change of each kind, an update, a deletion and an insertion, because rollback has to
    // undo each of them in a different way.
    kept->setValue("title", "changed");
    view().deleteObject(*doomed);
    ManagedObject* fresh = insertItem(view(), "fresh", 3);
    view().rollback();

    EXPECT_FALSE(view().hasChanges());
    EXPECT_EQ(kept->stringValue("title"), "kept");
    EXPECT_FALSE(doomed->isDeleted());
    // The pointer to the rolled-back insertion may still be asked for its context; null tells the
    // holder that the object belongs nowhere any more.
    EXPECT_EQ(fresh->managedObjectContext(), nullptr);
    auto all = view().fetch(itemsByTimestamp());
    ASSERT_TRUE(all);
    EXPECT_THAT(titles(*all), ElementsAre("doomed", "kept"));
}

TEST_F(ManagedObjectContextTest, WillSaveHookChangesAreSavedInTheSameTransaction)
{
    // With this static flag on, saving an item also writes "sum:" plus its title into checksum,
    // which is a change made while the save is already under way.
    Item::deriveChecksumOnSave = true;
    ManagedObject* item = insertItem(view(), "hooked", 1);
    ASSERT_TRUE(view().save());
    EXPECT_EQ(item->stringValue("checksum"), "sum:hooked");
    EXPECT_FALSE(view().hasChanges());
    // An empty token asks for the history from its start. One entry means that the insertion and
    // the hook's checksum went in together; a follow-up save for the checksum would have made two.
    auto history = view().history(HistoryToken {});
    ASSERT_TRUE(history);
    EXPECT_EQ(history->size(), 1u);

    // The checksum has to follow each later edit as well. The count by predicate after reopening
    // asks the store's column, so a checksum corrected only in memory would not be found.
    item->setValue("title", "again");
    ASSERT_TRUE(view().save());
    reopen();
    FetchRequest request("Item");
    request.predicate = Key("checksum") == Value("sum:again");
    EXPECT_EQ(*view().count(request), 1u);
}

TEST_F(ManagedObjectContextTest, FailingSaveRollsBackTheTransactionAndKeepsTheChanges)
{
    // The valid item shares the save with one whose preview the codec refuses to encode, so the
    // test can see whether half of the save gets through.
    ManagedObject* good = insertItem(view(), "good", 1);
    ManagedObject* bad = insertItem(view(), "bad", 2, "TextItem");
    bad->setValue("preview", Value::transformed(RichText { "unencodable", false }));

    auto saved = view().save();
    ASSERT_FALSE(saved);
    EXPECT_TRUE(hasCode(saved.error(), ObjectStoreErrorCode::TypeMismatch)) << saved.error().message;
    // After the failure the object must look as if save() had never been called, with its
    // temporary id and inserted state, since the retry below depends on both.
    EXPECT_TRUE(good->isInserted());
    EXPECT_TRUE(good->objectID().isTemporary());
    EXPECT_TRUE(view().hasChanges());

    // A second context does not see the pending insertions of the first, so its count tells what
    // really reached the store.
    auto background = container->newBackgroundContext();
    ASSERT_TRUE(background);
    // Starts at a number the query cannot give here, so that a final 0 proves the block ran and
    // counted.
    std::size_t stored = 99;
    (*background)->performAndWait([&] { stored = *(*background)->count(FetchRequest("Item")); });
    EXPECT_EQ(stored, 0u);

    // Replacing the one bad value is enough. The retry writes both items, because the failed save
    // forgot neither.
    bad->setValue("preview", Value::transformed(RichText { "fine", false }));
    ASSERT_TRUE(view().save());
    EXPECT_FALSE(good->objectID().isTemporary());
}

TEST_F(ManagedObjectContextTest, RequiredValuesAreValidatedBeforeWriting)
{
    // Inserted without its bundleIdentifier, which is required. The error must name the attribute,
    // or the caller could not tell which value is lacking.
    view().insertNewObject("Application");
    auto saved = view().save();
    ASSERT_FALSE(saved);
    EXPECT_TRUE(hasCode(saved.error(), ObjectStoreErrorCode::Validation));
    EXPECT_THAT(saved.error().message, testing::HasSubstr("bundleIdentifier"));
    // The refused object stays pending after a failed save, so it takes a rollback to leave the
    // context without changes.
    view().rollback();
    EXPECT_FALSE(view().hasChanges());
}

TEST_F(ManagedObjectContextTest, ExistingObjectTellsNotFoundFromFound)
{
    ManagedObject* item = insertItem(view(), "x", 1);
    ASSERT_TRUE(view().save());
    const ObjectID id = item->objectID();
    // The deletion is saved too, which leaves a well-formed permanent id whose row is gone. That
    // case must answer NotFound, as distinct from a failure to read the store.
    view().deleteObject(*item);
    ASSERT_TRUE(view().save());
    auto missing = view().existingObject(id);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(hasCode(missing.error(), ObjectStoreErrorCode::NotFound));
    EXPECT_TRUE(item->isDeleted());
    EXPECT_EQ(item->managedObjectContext(), nullptr);
    // Valid still, its values released once the deletion was saved.
    EXPECT_EQ(item->stringValue("title"), std::nullopt);
}

TEST_F(ManagedObjectContextTest, DescriptionNamesEntityAndIdOnly)
{
    ManagedObject* item = insertItem(view(), "secret clipboard text", 1);
    EXPECT_FALSE(item->description().contains("secret"));
    // A temporary id shows as "t" and a permanent one as "p" with its key, so key 1 gives "Item
    // p1". The title must stay out, since descriptions tend to end up in logs and titles can hold
    // what a user copied.
    EXPECT_TRUE(item->description().startsWith("Item t"));
    ASSERT_TRUE(view().save());
    EXPECT_EQ(item->description(), QStringLiteral("Item p%1").arg(item->objectID().key()));
}

} // namespace

namespace {

using namespace Platform;
using namespace TestModel;

class ContextQueueTest : public StoreTest { };

TEST_F(ContextQueueTest, PerformRunsOnTheContextsOwnQueue)
{
    auto made = container->newBackgroundContext("worker");
    ASSERT_TRUE(made);
    // The first star opens the result, the second the pointer inside it.
    ManagedObjectContext& background = **made;
    // Atomic because the worker queue writes these flags while the test's thread reads them.
    std::atomic<bool> ranOnQueue { false };
    std::atomic<bool> done { false };
    background.perform([&] {
        ranOnQueue = background.queue().isCurrent() && !Platform::DispatchQueue::main().isCurrent();
        // Nested performAndWait on the same queue runs inline instead of deadlocking.
        background.performAndWait([&] { insertItem(background, "inline", 1); });
        // EXPECT and not ASSERT: a failing ASSERT would return from the block before done is set,
        // and the wait below would miss its signal.
        EXPECT_TRUE(background.save());
        done = true;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return done.load(); }));
    EXPECT_TRUE(ranOnQueue);
    std::size_t counted = 0;
    // Even a plain count has to run on the context's own queue, so the result is carried out
    // through a captured variable.
    background.performAndWait([&] { counted = *background.count(FetchRequest("Item")); });
    EXPECT_EQ(counted, 1u);
    // Gives up the test's hold on the context; the background reference must not be used past this
    // line.
    made->reset();
}

TEST_F(ContextQueueTest, UseOffTheQueueStopsTheProcess)
{
    auto made = container->newBackgroundContext("worker");
    ASSERT_TRUE(made);
    // The fetch is called straight from the test's thread, without perform or performAndWait. The
    // death test runs it in a child process, so the stop ends that process and not the test run,
    // and the message is matched as well to rule out a crash for another reason.
    EXPECT_DEATH((void)(*made)->fetch(FetchRequest("Item")), "called off its queue");
}

class ContextSaveTest : public StoreTest { };

TEST_F(ContextSaveTest, FailedSaveCanRollBackTheContext)
{
    ManagedObject* bad = insertItem(view(), "bad", 1, "TextItem");
    bad->setValue("preview", Value::transformed(RichText { "unencodable", false }));
    // A plain save() keeps the changes of a failed save for a retry. With RollBack they are
    // dropped before the call returns, and the inserted object is left without a context.
    EXPECT_FALSE(view().save(OnSaveFailure::RollBack));
    EXPECT_FALSE(view().hasChanges());
    EXPECT_EQ(bad->managedObjectContext(), nullptr);
}

// Each run of the hook makes a new change: a missing displayOrder counts as 0 and becomes 1, then
// 2, then 3. The object is therefore changed again after each round, and a save that waited for
// the hooks to settle would never end.
class RestlessItem final : public Item {
protected:
    void willSave() override { setValue("displayOrder", integerValue("displayOrder").value_or(0) + 1); }
};

TEST_F(ContextSaveTest, HooksThatNeverSettleFailTheSave)
{
    // The class is tied to the entity in the model, so the restless hook needs a small model of
    // its own instead of the fixture's.
    auto restless = std::make_shared<ManagedObjectModel>(1);
    restless->addEntity("Item")
        .setClass<RestlessItem>()
        .addAttribute({ .name = "title", .type = AttributeType::String })
        .addAttribute({ .name = "createdAt", .type = AttributeType::Date })
        .addAttribute({ .name = "displayOrder", .type = AttributeType::Integer64 });
    ASSERT_TRUE(restless->finalize());
    auto memory = PersistentContainer::openInMemory(restless);
    ASSERT_TRUE(memory);
    (*memory)->viewContext().insertNewObject("Item");
    auto saved = (*memory)->viewContext().save();
    ASSERT_FALSE(saved);
    EXPECT_TRUE(hasCode(saved.error(), ObjectStoreErrorCode::Validation));
    // The count includes pending insertions, so 1 means that the failed save left the object in
    // the context.
    EXPECT_EQ(*(*memory)->viewContext().count(FetchRequest("Item")), 1u) << "still there, unsaved";
}

TEST_F(ContextSaveTest, DidSaveNamesWhatTheSaveWrote)
{
    ManagedObject* kept = insertItem(view(), "kept", 1);
    ManagedObject* doomed = insertItem(view(), "doomed", 2);
    ASSERT_TRUE(view().save());
    // The observer comes after the first save, so the list holds notices of the second save alone.
    std::vector<DidSaveNotice> notices;
    auto subscription = view().observeDidSave([&](const DidSaveNotice& notice) { notices.push_back(notice); });
    kept->setValue("title", "renamed");
    view().deleteObject(*doomed);
    ManagedObject* fresh = insertItem(view(), "fresh", 3);
    ASSERT_TRUE(view().save());
    ASSERT_EQ(notices.size(), 1u);
    const SavedChanges& changes = notices.front().changes;
    EXPECT_THAT(changes.inserted, ElementsAre(fresh->objectID()));
    // The notice goes out once ids are permanent; an observer that stored a temporary id could not
    // find the object again with it.
    EXPECT_FALSE(changes.inserted.front().isTemporary());
    EXPECT_THAT(changes.updated, ElementsAre(kept->objectID()));
    // The changed keys are listed per updated object, so an observer can skip updates to
    // attributes it does not care about. Here the entry for kept holds just "title".
    EXPECT_THAT(changes.changedKeys.at(kept->objectID()), ElementsAre("title"));
    EXPECT_THAT(changes.deleted, ElementsAre(doomed->objectID()));
    // The deleted objects come as pointers besides their ids, because an observer can no longer
    // look them up by id.
    EXPECT_THAT(notices.front().deletedObjects, ElementsAre(doomed));
}

TEST_F(ContextSaveTest, RefreshKeepsOwnChangesOrDiscardsThem)
{
    ManagedObject* item = insertItem(view(), "a", 1);
    ASSERT_TRUE(view().save());
    const ObjectID id = item->objectID();
    auto background = container->newBackgroundContext();
    (*background)->performAndWait([&] {
        ManagedObject* copy = (*background)->objectWithID(id);
        copy->setValue("title", "b");
        copy->setValue("checksum", "stored");
        ASSERT_TRUE((*background)->save());
    });
    // With automatic merging off, what the checks see comes from the two explicit refresh() calls.
    view().setAutomaticallyMergesChanges(false);
    item->setValue("checksum", "mine");
    // Keep lays the object's own unsaved changes over the stored row: title was not changed here
    // and becomes "b", checksum was and stays "mine".
    view().refresh(*item, MergeChanges::Keep);
    EXPECT_EQ(item->stringValue("title"), "b");
    EXPECT_EQ(item->stringValue("checksum"), "mine");
    view().refresh(*item, MergeChanges::Discard);
    // Has to be asked before the checksum is read, since reading a value fills the fault again.
    EXPECT_TRUE(item->isFault());
    EXPECT_EQ(item->stringValue("checksum"), "stored");
    EXPECT_FALSE(view().hasChanges());
    background->reset();
}

TEST_F(ContextSaveTest, ObjectsDidChangeSortsChangesByKind)
{
    ManagedObject* kept = insertItem(view(), "kept", 1);
    ManagedObject* doomed = insertItem(view(), "doomed", 2);
    ASSERT_TRUE(view().save());
    std::vector<ObjectsDidChangeNotice> notices;
    auto subscription = view().observeObjectsDidChange([&](const ObjectsDidChangeNotice& notice) { notices.push_back(notice); });
    // These changes all happen in one turn of the queue and must arrive as a single notice, sorted
    // by what became of each object in the end.
    kept->setValue("title", "x");
    view().deleteObject(*doomed);
    ManagedObject* fresh = insertItem(view(), "fresh", 3);
    // Inserted and deleted within the same turn, so observers never knew of it. It must show up
    // neither as inserted nor as deleted.
    ManagedObject* fleeting = insertItem(view(), "fleeting", 4);
    view().deleteObject(*fleeting);
    // Nothing is announced while the changes are being made; the main loop has to run first.
    ASSERT_TRUE(runMainLoopUntil([&] { return !notices.empty(); })) << "announced when the queue turns";
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_THAT(notices[0].inserted, ElementsAre(fresh));
    EXPECT_THAT(notices[0].updated, ElementsAre(kept));
    EXPECT_THAT(notices[0].deleted, ElementsAre(doomed));
}

// Membership of a relation that is not loaded: the store answers, with the
// context's unsaved additions and removals on top, asked from either side.
struct MembershipStep {
    // True adds the member, false removes it.
    bool add;
    char member; // 'A' (stored in the history) or 'B' (not)
    // True changes the item's "lists", false the history's "items". Both are ends of one relation,
    // so either way must have the same effect.
    bool fromItemSide;
};
// The steps are applied in order to a store where the history holds A and not B; the two flags say
// who must be a member afterwards, before the save and after it.
struct MembershipCase {
    const char* name;
    std::vector<MembershipStep> steps;
    bool holdsA;
    bool holdsB;
};
// The last rows cross sides on purpose. In "addition_taken_back" B is added through the item and
// removed through the history, so the two must cancel out: A is still stored and B is not a
// member, giving true and false. A context that kept separate notes for each side would fail
// there.
const MembershipCase kMembershipCases[] = {
    { "stored_member_unchanged", {}, true, false },
    { "unsaved_removal", { { false, 'A', false } }, false, false },
    { "unsaved_removal_from_the_item", { { false, 'A', true } }, false, false },
    { "unsaved_addition", { { true, 'B', false } }, true, true },
    { "unsaved_addition_from_the_item", { { true, 'B', true } }, true, true },
    { "stored_member_added_again_then_removed", { { true, 'A', false }, { false, 'A', true } }, false, false },
    { "addition_taken_back", { { true, 'B', true }, { false, 'B', false } }, true, false },
    { "removal_taken_back", { { false, 'A', false }, { true, 'A', true } }, true, false },
};

// Starts each case from a saved and reopened store with one history and two items, of which the
// first is a member.
class RelationMembershipTest : public StoreTest, public testing::WithParamInterface<MembershipCase> {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ManagedObject* history = view().insertNewObject("History");
        ManagedObject* a = insertItem(view(), "a", 1);
        ManagedObject* b = insertItem(view(), "b", 2);
        history->addObject("items", *a);
        ASSERT_TRUE(view().save());
        // The order counts: 0 is the history, 1 is A and 2 is B, and the tests address the objects
        // by these positions.
        ids = { history->objectID(), a->objectID(), b->objectID() };
        // Reopening leaves the relation unloaded, which is the state in which membership has to be
        // answered by the store.
        reopen();
    }

    // Looks the object up by id on each call, so it works before and after a reopen() where a kept
    // pointer would not. The index must be below 3.
    ManagedObject& object(std::size_t index) { return *view().objectWithID(ids[index]); }

    // Asks each membership from both ends, and then whether the history has members at all, which
    // must be true exactly when A or B is one.
    void expectMembership(bool holdsA, bool holdsB)
    {
        ManagedObject& history = object(0);
        for (const auto& [index, holds] : { std::pair { 1u, holdsA }, std::pair { 2u, holdsB } }) {
            EXPECT_EQ(history.containsObject("items", object(index)), holds) << "item " << index;
            EXPECT_EQ(object(index).containsObject("lists", history), holds) << "item " << index;
        }
        EXPECT_EQ(history.hasObjects("items"), holdsA || holdsB);
    }

    std::vector<ObjectID> ids;
};

TEST_P(RelationMembershipTest, AnswersWithoutLoadingTheRelation)
{
    for (const MembershipStep& step : GetParam().steps) {
        ManagedObject& history = object(0);
        ManagedObject& item = object(step.member == 'A' ? 1 : 2);
        if (step.fromItemSide)
            step.add ? item.addObject("lists", history) : item.removeObject("lists", history);
        else
            step.add ? history.addObject("items", item) : history.removeObject("items", item);
    }
    // This trace lasts until the test returns, so a failure in the second half shows both
    // "unsaved" and "saved".
    SCOPED_TRACE("unsaved");
    expectMembership(GetParam().holdsA, GetParam().holdsB);
    // What the store answers after the save must be the same, and match the
    // loaded relation.
    ASSERT_TRUE(view().save());
    reopen();
    SCOPED_TRACE("saved");
    expectMembership(GetParam().holdsA, GetParam().holdsB);
    // Walking the relation loads it, so this comes after the membership questions; done earlier,
    // it would let them be answered from memory.
    std::vector<ObjectID> loaded;
    for (ManagedObject* member : object(0).objects("items"))
        loaded.push_back(member->objectID());
    std::vector<ObjectID> expected;
    if (GetParam().holdsA)
        expected.push_back(ids[1]);
    if (GetParam().holdsB)
        expected.push_back(ids[2]);
    // The relation promises no order here, so just the set of ids is compared.
    EXPECT_THAT(loaded, testing::UnorderedElementsAreArray(expected));
}

// The row's name becomes part of the test's name, so it must be unique and use just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RelationMembershipTest, testing::ValuesIn(kMembershipCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ManagedObjectContextTest, ToOneInverseMembershipFollowsUnsavedMoves)
{
    ManagedObject* first = view().insertNewObject("Application");
    first->setValue("bundleIdentifier", "org.first");
    ManagedObject* second = view().insertNewObject("Application");
    second->setValue("bundleIdentifier", "org.second");
    ManagedObject* item = insertItem(view(), "a", 1);
    item->setObject("application", first);
    ASSERT_TRUE(view().save());
    const ObjectID firstID = first->objectID();
    const ObjectID secondID = second->objectID();
    const ObjectID itemID = item->objectID();
    reopen();
    // The three pointers are taken anew from the reopened context, where neither application has
    // its items loaded.
    first = view().objectWithID(firstID);
    second = view().objectWithID(secondID);
    item = view().objectWithID(itemID);
    EXPECT_TRUE(first->containsObject("items", *item));
    EXPECT_FALSE(second->hasObjects("items"));

    // The store still says that the item belongs to first. Each answer below therefore has to
    // correct the stored one with the unsaved move: taken away from first, added to second.
    second->addObject("items", *item);
    EXPECT_FALSE(first->containsObject("items", *item));
    EXPECT_FALSE(first->hasObjects("items"));
    EXPECT_TRUE(second->containsObject("items", *item));
    EXPECT_EQ(item->object("application"), second);
}

// Whatever holds a saved object after the save - a plain pointer, a results
// controller that shows it, an undo step that needs its old value - holds the
// same instance, which gives its values back and reads them again intact. Only
// an object changed again after the save keeps what it has.
enum class Holder { Pointer, ResultsController, UndoStep, ChangedAfterSave };
struct HolderCase {
    const char* name;
    Holder holder;
};

class SavedObjectHolderTest : public StoreTest, public testing::WithParamInterface<HolderCase> { };

TEST_P(SavedObjectHolderTest, KeepsTheSameInstanceWithItsValues)
{
    UndoManager undoManager;
    // Attached before the first change and detached again before the test ends, as the undo
    // manager is a local and the context keeps just its address.
    view().setUndoManager(&undoManager);
    ManagedObject* item = insertItem(view(), "before", 1);
    ManagedObject* other = insertItem(view(), "other", 2);
    ASSERT_TRUE(view().save());
    // Forgets the two insertions, so that the single undo() further down takes back the title edit
    // and not the creation of the objects.
    undoManager.removeAllActions();
    Platform::drainMainQueue();

    // Fetches before the edit, so that the controller is already showing the item when it changes
    // and is saved.
    std::unique_ptr<FetchedResultsController> controller;
    if (GetParam().holder == Holder::ResultsController) {
        FetchRequest request("Item");
        request.sortDescriptors = { { "timestamp", SortOrder::Ascending } };
        controller = std::make_unique<FetchedResultsController>(view(), std::move(request));
        ASSERT_TRUE(controller->performFetch());
    }
    item->setValue("title", "after");
    Platform::drainMainQueue(); // closes the undo group
    AnyCancellable again;
    // Changes the item from inside the save's own notice, so the object has a new unsaved change
    // by the time save() returns. The subscription is cancelled right after, or a later save would
    // trigger it again.
    if (GetParam().holder == Holder::ChangedAfterSave)
        again = view().observeDidSave([&](const DidSaveNotice&) { item->setValue("title", "again"); });
    ASSERT_TRUE(view().save());
    again.cancel();
    Platform::drainMainQueue();

    // Comes before any value is read, because a read would turn the fault back into a loaded
    // object and hide the difference.
    EXPECT_EQ(item->isFault(), GetParam().holder != Holder::ChangedAfterSave);
    EXPECT_EQ(view().registeredObject(item->objectID()), item);
    switch (GetParam().holder) {
    case Holder::Pointer:
        EXPECT_EQ(item->stringValue("title"), "after");
        break;
    case Holder::ResultsController:
        EXPECT_THAT(controller->fetchedObjects(), ElementsAre(item, other));
        EXPECT_EQ(titles(controller->fetchedObjects()), (std::vector<QString> { "after", "other" }));
        break;
    // The old title lives in the undo step and not in the object, which is a fault by now. Undoing
    // must still bring "before" back, as an ordinary change that the next save writes.
    case Holder::UndoStep:
        ASSERT_TRUE(undoManager.canUndo());
        undoManager.undo();
        EXPECT_EQ(item->stringValue("title"), "before");
        ASSERT_TRUE(view().save());
        break;
    case Holder::ChangedAfterSave:
        EXPECT_EQ(item->stringValue("title"), "again");
        EXPECT_TRUE(item->hasChanges());
        ASSERT_TRUE(view().save());
        break;
    }
    // The title the store must hold at the end: the undone one, the one set after the save, or the
    // plain edit for the two remaining holders.
    const QString expected = GetParam().holder == Holder::UndoStep ? "before"
        : GetParam().holder == Holder::ChangedAfterSave         ? "again"
                                                                : "after";
    // The controller works on the view context, so it has to go before reopen() replaces that
    // context.
    controller.reset();
    view().setUndoManager(nullptr);
    const ObjectID id = item->objectID();
    reopen();
    auto found = view().existingObject(id);
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ((*found)->stringValue("title"), expected);
}

INSTANTIATE_TEST_SUITE_P(Holders, SavedObjectHolderTest,
    testing::Values(HolderCase { "plain_pointer", Holder::Pointer },
        HolderCase { "shown_by_results_controller", Holder::ResultsController },
        HolderCase { "needed_by_undo_step", Holder::UndoStep },
        HolderCase { "changed_after_save", Holder::ChangedAfterSave }),
    [](const auto& row) { return std::string(row.param.name); });

// After a save the saved objects give their values back; whoever holds one
// keeps the same instance, which reads its values again from the store.
TEST_F(ManagedObjectContextTest, SavedObjectsTurnBackIntoFaultsAndReload)
{
    ManagedObject* item = insertItem(view(), "kept", 1);
    ManagedObject* content = view().insertNewObject("Content");
    const QByteArray bytes(300 * 1024, 'x'); // above the external storage threshold
    content->setValue("bytes", bytes);
    // Set from the content's side alone; the item's own "content" is checked after the save.
    content->setObject("item", item);
    ManagedObject* edited = insertItem(view(), "edited", 2);
    // A did-save observer that changes an object again: it keeps its values.
    auto subscription = view().observeDidSave([&](const DidSaveNotice&) { edited->setValue("title", "again"); });
    ASSERT_TRUE(view().save());
    subscription.cancel();

    // The fault checks come first, since the reads that follow load the values again.
    EXPECT_TRUE(item->isFault());
    EXPECT_TRUE(content->isFault());
    EXPECT_FALSE(edited->isFault());
    EXPECT_EQ(edited->stringValue("title"), "again");
    // A lookup by id must give the held instance and not build a second one for the same row, even
    // though its values were given back.
    EXPECT_EQ(view().objectWithID(item->objectID()), item);
    EXPECT_EQ(item->stringValue("title"), "kept");
    // Both directions are followed from faults, so the relationship too is read from the store and
    // has to lead to the instances already known.
    EXPECT_EQ(item->object("content"), content);
    EXPECT_EQ(content->bytesValue("bytes"), bytes);
    EXPECT_EQ(content->object("item"), item);

    auto found = view().existingObject(content->objectID());
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, content);
    // A faulted object takes part in changes and saves like a loaded one.
    item->setValue("title", "renamed");
    ASSERT_TRUE(view().save());
    const ObjectID id = item->objectID();
    reopen();
    EXPECT_EQ(view().objectWithID(id)->stringValue("title"), "renamed");
}

// Each table numbers its rows on its own, so objects of different tables
// share keys: the context still keeps one object per id, and finds it again
// by id, by fetch and through relationships after the save renumbered it.
TEST_F(ManagedObjectContextTest, ObjectsOfDifferentTablesSharingAKeyStayDistinct)
{
    ManagedObject* item = insertItem(view(), "first", 1);
    ManagedObject* content = view().insertNewObject("Content");
    content->setObject("item", item);
    ManagedObject* list = view().insertNewObject("Pinboard");
    list->setValue("name", QString("Notes"));
    ASSERT_TRUE(view().save());
    // Each object is the first row of its table, so the keys agree. Asserted because the checks
    // below would prove nothing if the keys differed: a lookup by key alone would then pass as
    // well.
    ASSERT_EQ(item->objectID().key(), content->objectID().key());
    ASSERT_EQ(item->objectID().key(), list->objectID().key());

    EXPECT_EQ(view().objectWithID(item->objectID()), item);
    EXPECT_EQ(view().objectWithID(content->objectID()), content);
    EXPECT_EQ(view().registeredObject(list->objectID()), list);
    // A fetch turns rows into objects by id, so mixing up the tables would hand back the content
    // where the item belongs.
    auto items = view().fetch(FetchRequest("Item"));
    ASSERT_TRUE(items);
    EXPECT_THAT(*items, ElementsAre(item));
    auto contents = view().fetch(FetchRequest("Content"));
    ASSERT_TRUE(contents);
    EXPECT_THAT(*contents, ElementsAre(content));
    EXPECT_EQ(item->object("content"), content);
    EXPECT_EQ(content->object("item"), item);
}

} // namespace
