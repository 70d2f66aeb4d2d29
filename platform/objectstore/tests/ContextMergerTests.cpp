#include "TestModel.h"

#include "MainLoop.h"

#include <Platform/DispatchQueue.h>
#include <Platform/FetchedResultsController.h>
#include <Platform/UndoManager.h>

#include <gmock/gmock.h>

#include <sqlite3.h>

namespace {

using namespace Platform;
using namespace TestModel;

class ContextMergerTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        auto made = container->newBackgroundContext("import");
        ASSERT_TRUE(made);
        background = std::move(*made);
    }

    void TearDown() override
    {
        background.reset();
        StoreTest::TearDown();
    }

    // Runs on the background queue and waits; returns what `work` returns.
    template<typename F>
    auto onBackground(F&& work)
    {
        return background->queue().syncResult(std::forward<F>(work));
    }

    std::unique_ptr<ManagedObjectContext> background;
};

TEST_F(ContextMergerTest, BackgroundSaveReachesTheViewContext)
{
    std::vector<DidMergeNotice> merges;
    auto subscription = view().observeDidMerge([&](const DidMergeNotice& notice) { merges.push_back(notice); });
    const ObjectID id = onBackground([&] {
        ManagedObject* item = insertItem(*background, "from background", 1);
        EXPECT_TRUE(background->save());
        return item->objectID();
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return !merges.empty(); }));
    EXPECT_THAT(merges.front().inserted, testing::ElementsAre(id));
    auto found = view().fetch(FetchRequest("Item"));
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front()->objectID(), id);
}

TEST_F(ContextMergerTest, InMemoryValuesWinPropertyByProperty)
{
    ManagedObject* item = insertItem(view(), "original", 1);
    item->setValue("checksum", "c0");
    ASSERT_TRUE(view().save());
    const ObjectID id = item->objectID();

    item->setValue("title", "edited in view");
    int merged = 0;
    auto subscription = view().observeDidMerge([&](const DidMergeNotice&) { ++merged; });
    onBackground([&] {
        ManagedObject* copy = background->objectWithID(id);
        copy->setValue("title", "edited in background");
        copy->setValue("checksum", "c1");
        EXPECT_TRUE(background->save());
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return merged == 1; }));
    EXPECT_EQ(item->stringValue("title"), "edited in view");
    EXPECT_EQ(item->stringValue("checksum"), "c1");
    EXPECT_EQ(item->committedValue("title").string(), "edited in background");
    EXPECT_TRUE(item->hasChanges());

    ASSERT_TRUE(view().save());
    reopen();
    ManagedObject* stored = *view().existingObject(id);
    EXPECT_EQ(stored->stringValue("title"), "edited in view");
    EXPECT_EQ(stored->stringValue("checksum"), "c1");
}

TEST_F(ContextMergerTest, DeletionInBackgroundRemovesTheObject)
{
    ManagedObject* item = insertItem(view(), "doomed", 1);
    ManagedObject* pinboard = view().insertNewObject("Pinboard");
    item->addObject("lists", *pinboard);
    ASSERT_TRUE(view().save());
    (void)pinboard->objects("items");
    const ObjectID id = item->objectID();

    std::vector<ObjectsDidChangeNotice> changes;
    auto subscription = view().observeObjectsDidChange([&](const ObjectsDidChangeNotice& notice) { changes.push_back(notice); });
    onBackground([&] {
        background->deleteObject(*background->objectWithID(id));
        EXPECT_TRUE(background->save());
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return item->isDeleted(); }));
    EXPECT_EQ(item->managedObjectContext(), nullptr);
    EXPECT_TRUE(pinboard->objects("items").empty());
    ASSERT_FALSE(changes.empty());
    EXPECT_THAT(changes.back().deleted, testing::Contains(item));
    EXPECT_EQ(*view().count(FetchRequest("Item")), 0u);
}

TEST_F(ContextMergerTest, MergeRecordsNothingForUndo)
{
    UndoManager undoManager;
    view().setUndoManager(&undoManager);
    int merged = 0;
    auto subscription = view().observeDidMerge([&](const DidMergeNotice&) { ++merged; });
    onBackground([&] {
        insertItem(*background, "bg", 1);
        EXPECT_TRUE(background->save());
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return merged == 1; }));
    Platform::drainMainQueue();
    EXPECT_FALSE(undoManager.canUndo());
    view().setUndoManager(nullptr);
}

TEST_F(ContextMergerTest, HistoryListsEverySaveAfterAToken)
{
    ManagedObject* item = insertItem(view(), "a", 1);
    ASSERT_TRUE(view().save());
    auto token = view().currentHistoryToken();
    ASSERT_TRUE(token);
    item->setValue("title", "b");
    item->setValue("checksum", "c");
    ASSERT_TRUE(view().save());
    const ObjectID id = item->objectID();
    view().deleteObject(*item);
    ASSERT_TRUE(view().save());

    auto history = onBackground([&] { return background->history(*token); });
    ASSERT_TRUE(history);
    ASSERT_EQ(history->size(), 2u);
    EXPECT_EQ(history->at(0).contextName, "view");
    ASSERT_EQ(history->at(0).changes.size(), 1u);
    EXPECT_EQ(history->at(0).changes[0].object, id);
    EXPECT_EQ(history->at(0).changes[0].kind, HistoryChangeKind::Update);
    EXPECT_THAT(history->at(0).changes[0].changedKeys, testing::UnorderedElementsAre("title", "checksum"));
    EXPECT_EQ(history->at(1).changes[0].kind, HistoryChangeKind::Delete);

    ASSERT_TRUE(view().deleteHistory(history->at(0).token));
    auto rest = view().history(history->at(0).token);
    ASSERT_TRUE(rest);
    ASSERT_EQ(rest->size(), 1u);
    EXPECT_EQ(rest->front().token, history->at(1).token);
}

} // namespace

namespace {

using namespace Platform;
using namespace TestModel;

class VanishedRowTest : public StoreTest { };

TEST_F(VanishedRowTest, SavingAnObjectDeletedElsewhereDoesNotResurrectIt)
{
    ManagedObject* item = insertItem(view(), "x", 1);
    ASSERT_TRUE(view().save());
    const ObjectID id = item->objectID();
    view().setAutomaticallyMergesChanges(false);
    auto background = container->newBackgroundContext();
    (*background)->performAndWait([&] {
        (*background)->deleteObject(*(*background)->objectWithID(id));
        ASSERT_TRUE((*background)->save());
    });
    item->setValue("title", "edited");
    std::vector<DidSaveNotice> saves;
    auto subscription = view().observeDidSave([&](const DidSaveNotice& notice) { saves.push_back(notice); });
    ASSERT_TRUE(view().save());
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_TRUE(saves.front().changes.updated.empty());
    EXPECT_TRUE(item->isDeleted());
    EXPECT_EQ(*view().count(FetchRequest("Item")), 0u);
    background->reset();
}

} // namespace

namespace {

using namespace Platform;
using namespace TestModel;

// What a live collection showed after each change it published.
class ShownTitles final : public FetchedResultsControllerDelegate {
public:
    void controllerDidChangeContent(FetchedResultsController& controller, const ChangeDiff&) override
    {
        std::vector<QString> titles;
        for (ManagedObject* object : controller.fetchedObjects())
            titles.push_back(object->stringValue("title").value_or(QStringLiteral("<blank>")));
        published.push_back(titles);
    }
    std::vector<std::vector<QString>> published;
};

// How the view context knew the object before the other context's saves:
// not at all (the first save inserts it) or as a fault in its collection.
enum class Known { NotYet, AsFault };

struct VanishedCase {
    const char* name;
    Known known;
};

// Another context saves an object and deletes it again before the view
// context merged the first save: the merge of the first save finds no row.
class MergeOfAVanishedRowTest : public StoreTest, public testing::WithParamInterface<VanishedCase> {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        insertItem(view(), "kept", 1);
        ASSERT_TRUE(view().save());
        auto made = container->newBackgroundContext("import");
        ASSERT_TRUE(made);
        background = std::move(*made);
        FetchRequest request("Item");
        request.sortDescriptors = { { "timestamp", SortOrder::Descending } };
        controller = std::make_unique<FetchedResultsController>(view(), request);
        controller->setDelegate(&shown);
    }

    void TearDown() override
    {
        controller.reset();
        background.reset();
        StoreTest::TearDown();
    }

    ShownTitles shown;
    std::unique_ptr<ManagedObjectContext> background;
    std::unique_ptr<FetchedResultsController> controller;
};

TEST_P(MergeOfAVanishedRowTest, IsADeletionNeverABlankItem)
{
    ObjectID id;
    if (GetParam().known == Known::AsFault) {
        ManagedObject* doomed = insertItem(view(), "doomed", 2);
        ASSERT_TRUE(view().save());
        id = doomed->objectID();
        view().refresh(*doomed, MergeChanges::Discard);
    }
    ASSERT_TRUE(controller->performFetch());
    ASSERT_EQ(controller->numberOfObjects(), GetParam().known == Known::AsFault ? 2u : 1u);
    std::vector<DidMergeNotice> merges;
    auto subscription = view().observeDidMerge([&](const DidMergeNotice& notice) { merges.push_back(notice); });
    background->performAndWait([&] {
        ManagedObject* object = id.isValid() ? background->objectWithID(id) : insertItem(*background, "doomed", 2);
        object->setValue("title", "renamed");
        ASSERT_TRUE(background->save());
        id = object->objectID();
        background->deleteObject(*object);
        ASSERT_TRUE(background->save());
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return merges.size() == 2; }));

    for (const auto& titles : shown.published)
        EXPECT_THAT(titles, testing::Not(testing::Contains(QStringLiteral("<blank>"))));
    EXPECT_THAT(merges.front().inserted, testing::IsEmpty());
    EXPECT_THAT(merges.front().updated, testing::IsEmpty());
    EXPECT_THAT(merges.front().deleted, testing::ElementsAre(id));
    EXPECT_THAT(titles(controller->fetchedObjects()), testing::ElementsAre("kept"));
    EXPECT_EQ(view().registeredObject(id), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeOfAVanishedRowTest,
    testing::Values(VanishedCase { "inserted_elsewhere", Known::NotYet }, VanishedCase { "held_as_fault", Known::AsFault }),
    [](const auto& row) { return std::string(row.param.name); });

// The store cannot answer while a merge checks the announced rows (the table
// is renamed away under the view context): the merge logs it and announces
// nothing it could not read, rather than objects with empty values.
TEST_F(MergeOfAVanishedRowTest, UnreadableRowsAreNotAnnouncedEmpty)
{
    ASSERT_TRUE(controller->performFetch());
    std::vector<DidMergeNotice> merges;
    auto subscription = view().observeDidMerge([&](const DidMergeNotice& notice) { merges.push_back(notice); });
    background->performAndWait([&] {
        insertItem(*background, "new", 2);
        ASSERT_TRUE(background->save());
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(storeFile().c_str(), &handle), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(handle, "ALTER TABLE \"Item\" RENAME TO \"Gone\"", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return merges.size() == 1; }));
    EXPECT_THAT(merges.front().inserted, testing::IsEmpty());
    EXPECT_THAT(merges.front().deleted, testing::IsEmpty());
    for (const auto& titles : shown.published)
        EXPECT_THAT(titles, testing::Not(testing::Contains(QStringLiteral("<blank>"))));
    EXPECT_THAT(titles(controller->fetchedObjects()), testing::ElementsAre("kept"));
}

} // namespace
