#include "TestModel.h"

#include "MainLoop.h"

#include <Platform/UndoManager.h>

#include <gmock/gmock.h>

namespace {

using namespace Platform;
using namespace TestModel;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

class ContextUndoTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        view().setUndoManager(&undoManager);
    }
    void TearDown() override
    {
        view().setUndoManager(nullptr);
        StoreTest::TearDown();
    }

    // One user action: changes, then the loop turns and closes the group.
    template<typename F>
    void action(F&& change)
    {
        change();
        Platform::drainMainQueue();
    }

    std::size_t stored(const char* entity)
    {
        auto background = container->newBackgroundContext();
        std::size_t count = 0;
        (*background)->performAndWait([&] { count = *(*background)->count(FetchRequest(entity)); });
        return count;
    }

    UndoManager undoManager;
};

TEST_F(ContextUndoTest, UndoAndRedoAValueChange)
{
    ManagedObject* item = insertItem(view(), "before", 1);
    ASSERT_TRUE(view().save());
    undoManager.removeAllActions();

    action([&] { item->setValue("title", "after"); });
    undoManager.undo();
    EXPECT_EQ(item->stringValue("title"), "before");
    EXPECT_FALSE(item->hasChanges());
    undoManager.redo();
    EXPECT_EQ(item->stringValue("title"), "after");
    ASSERT_TRUE(view().save());
    reopen();
    EXPECT_EQ((*view().fetch(FetchRequest("Item"))).front()->stringValue("title"), "after");
}

TEST_F(ContextUndoTest, UndoingAnInsertionRemovesTheObjectAndRedoBringsItBack)
{
    ManagedObject* item = nullptr;
    action([&] { item = insertItem(view(), "new", 1); });
    undoManager.undo();
    EXPECT_EQ(item->managedObjectContext(), nullptr);
    EXPECT_FALSE(view().hasChanges());
    EXPECT_EQ(*view().count(FetchRequest("Item")), 0u);

    undoManager.redo();
    EXPECT_TRUE(item->isInserted());
    EXPECT_EQ(item->stringValue("title"), "new");
    EXPECT_EQ(*view().count(FetchRequest("Item")), 1u);
}

TEST_F(ContextUndoTest, UndoingADeletionRestoresCascadedObjectsAndRelations)
{
    ManagedObject* item = insertItem(view(), "item", 1);
    ManagedObject* pinboard = view().insertNewObject("Pinboard");
    ManagedObject* content = view().insertNewObject("Content");
    item->addObject("lists", *pinboard);
    item->setObject("content", content);
    ASSERT_TRUE(view().save());
    undoManager.removeAllActions();

    action([&] { view().deleteObject(*item); });
    EXPECT_TRUE(content->isDeleted());
    EXPECT_TRUE(pinboard->objects("items").empty());
    undoManager.undo();
    EXPECT_FALSE(item->isDeleted());
    EXPECT_FALSE(content->isDeleted());
    EXPECT_EQ(item->object("content"), content);
    EXPECT_THAT(pinboard->objects("items"), ElementsAre(item));
    EXPECT_FALSE(view().hasChanges());
}

TEST_F(ContextUndoTest, UndoAfterSaveIsSavedLikeAnyChange)
{
    ManagedObject* item = nullptr;
    ManagedObject* pinboard = view().insertNewObject("Pinboard");
    ASSERT_TRUE(view().save());
    undoManager.removeAllActions();

    action([&] {
        item = insertItem(view(), "saved then undone", 1);
        item->addObject("lists", *pinboard);
    });
    ASSERT_TRUE(view().save());
    const ObjectID firstID = item->objectID();

    undoManager.undo();
    EXPECT_TRUE(item->isDeleted());
    ASSERT_TRUE(view().save());
    EXPECT_EQ(stored("Item"), 0u);

    undoManager.redo();
    EXPECT_TRUE(item->isInserted());
    EXPECT_THAT(pinboard->objects("items"), ElementsAre(item));
    ASSERT_TRUE(view().save());
    EXPECT_EQ(stored("Item"), 1u);
    EXPECT_NE(item->objectID(), firstID) << "a deleted object's key is never reused";
    reopen();
    auto items = view().fetch(FetchRequest("Item"));
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front()->objects("lists").size(), 1u);
}

TEST_F(ContextUndoTest, ChangesWithRegistrationOffAreNotRecorded)
{
    ManagedObject* item = insertItem(view(), "x", 1);
    ASSERT_TRUE(view().save());
    undoManager.removeAllActions();
    undoManager.disableUndoRegistration();
    action([&] { item->setValue("title", "quiet"); });
    undoManager.enableUndoRegistration();
    EXPECT_FALSE(undoManager.canUndo());
}

TEST_F(ContextUndoTest, UndoIsAnnouncedLikeAnyChange)
{
    ManagedObject* item = insertItem(view(), "x", 1);
    ASSERT_TRUE(view().save());
    undoManager.removeAllActions();
    action([&] { item->setValue("title", "y"); });
    std::vector<ObjectsDidChangeNotice> notices;
    auto subscription = view().observeObjectsDidChange([&](const ObjectsDidChangeNotice& notice) { notices.push_back(notice); });
    undoManager.undo();
    view().processPendingChanges();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_THAT(notices.front().updated, ElementsAre(item));
}

TEST_F(ContextUndoTest, RollbackClearsTheUndoStack)
{
    action([&] { insertItem(view(), "x", 1); });
    EXPECT_TRUE(undoManager.canUndo());
    view().rollback();
    EXPECT_FALSE(undoManager.canUndo());
}

} // namespace
