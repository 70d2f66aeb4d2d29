#include "TestModel.h"

#include "MainLoop.h"

#include <Platform/DispatchQueue.h>
#include <Platform/UndoManager.h>

#include <gmock/gmock.h>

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
