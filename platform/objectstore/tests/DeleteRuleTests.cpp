#include "TestModel.h"

#include <Platform/ObjectStoreError.h>

#include <gmock/gmock.h>

namespace {

using namespace Platform;
using namespace TestModel;
using testing::ElementsAre;

class DeleteRuleTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        item = insertItem(view(), "item", 1);
        other = insertItem(view(), "other", 2);
        pinboard = view().insertNewObject("Pinboard");
        application = view().insertNewObject("Application");
        application->setValue("bundleIdentifier", "org.app");
        content = view().insertNewObject("Content");
        item->addObject("lists", *pinboard);
        other->addObject("lists", *pinboard);
        item->setObject("content", content);
        ASSERT_TRUE(view().save());
    }

    std::size_t stored(const char* entity)
    {
        auto background = container->newBackgroundContext();
        std::size_t count = 0;
        (*background)->performAndWait([&] { count = *(*background)->count(FetchRequest(entity)); });
        return count;
    }

    ManagedObject* item {};
    ManagedObject* other {};
    ManagedObject* pinboard {};
    ManagedObject* application {};
    ManagedObject* content {};
};

TEST_F(DeleteRuleTest, NullifyTakesTheObjectOutOfItsRelations)
{
    view().deleteObject(*pinboard);
    EXPECT_TRUE(item->objects("lists").empty());
    EXPECT_TRUE(other->objects("lists").empty());
    EXPECT_TRUE(item->isUpdated());
    ASSERT_TRUE(view().save());
    EXPECT_EQ(stored("List"), 0u);
    EXPECT_EQ(stored("Item"), 2u);
    reopen();
    auto items = view().fetch(FetchRequest("Item"));
    for (ManagedObject* object : *items)
        EXPECT_TRUE(object->objects("lists").empty());
}

// Delete rules touch the related objects' relationships only; reading their
// values later keeps those changes.
TEST_F(DeleteRuleTest, RelatedFaultsKeepTheRuleChangesWhenTheirValuesLoad)
{
    const ObjectID itemID = item->objectID();
    const ObjectID pinboardID = pinboard->objectID();
    reopen();
    view().deleteObject(*view().objectWithID(pinboardID));
    ManagedObject* related = view().registeredObject(itemID);
    ASSERT_NE(related, nullptr);
    EXPECT_TRUE(related->isFault()) << "the rule read the item's values";
    auto existing = view().existingObject(itemID);
    ASSERT_TRUE(existing);
    EXPECT_EQ((*existing)->stringValue("title"), "item");
    EXPECT_TRUE((*existing)->objects("lists").empty());
    EXPECT_TRUE((*existing)->isUpdated());
    ASSERT_TRUE(view().save());
    EXPECT_EQ(stored("List"), 0u);
}

TEST_F(DeleteRuleTest, CascadeDeletesTheRelatedObjects)
{
    view().deleteObject(*item);
    EXPECT_TRUE(content->isDeleted());
    EXPECT_THAT(pinboard->objects("items"), ElementsAre(other));
    ASSERT_TRUE(view().save());
    EXPECT_EQ(stored("Content"), 0u);
    EXPECT_EQ(stored("Item"), 1u);
}

TEST_F(DeleteRuleTest, DenyRefusesTheSaveWhileRelatedObjectsRemain)
{
    item->setObject("application", application);
    ASSERT_TRUE(view().save());
    view().deleteObject(*application);
    auto refused = view().save();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(hasCode(refused.error(), ObjectStoreErrorCode::Validation));
    EXPECT_EQ(stored("Application"), 1u);

    view().rollback();
    view().deleteObject(*item);
    view().deleteObject(*application);
    ASSERT_TRUE(view().save()) << "allowed once the related object goes too";
    EXPECT_EQ(stored("Application"), 0u);
}

TEST_F(DeleteRuleTest, DenyCountsObjectsAnotherContextRelatedMeanwhile)
{
    auto background = container->newBackgroundContext();
    ASSERT_TRUE(background);
    const ObjectID applicationID = application->objectID();
    (*background)->performAndWait([&] {
        ManagedObject* fresh = (*background)->insertNewObject("Item");
        fresh->setObject("application", (*background)->objectWithID(applicationID));
        ASSERT_TRUE((*background)->save());
    });
    // The view context has not merged yet: it knows of no related item.
    view().deleteObject(*application);
    auto refused = view().save();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(hasCode(refused.error(), ObjectStoreErrorCode::Validation));
}

// A one-to-one link has no index to search: the deleted row's own column
// names the object that another context linked to it meanwhile, and that
// link is cleared with the row.
TEST_F(DeleteRuleTest, DeleteClearsAOneToOneLinkAnotherContextMadeMeanwhile)
{
    auto background = container->newBackgroundContext();
    ASSERT_TRUE(background);
    const ObjectID contentID = content->objectID();
    const ObjectID otherID = other->objectID();
    (*background)->performAndWait([&] {
        (*background)->objectWithID(otherID)->setObject("content", (*background)->objectWithID(contentID));
        ASSERT_TRUE((*background)->save());
    });
    // The view context has not merged: it still links the content to `item`.
    view().deleteObject(*content);
    ASSERT_TRUE(view().save());
    EXPECT_EQ(stored("Content"), 0u);
    reopen();
    auto items = view().fetch(FetchRequest("Item"));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    for (ManagedObject* object : *items)
        EXPECT_EQ(object->object("content"), nullptr) << object->stringValue("title")->toStdString();
}

TEST_F(DeleteRuleTest, DeletingAnUnsavedObjectLeavesNothingToSave)
{
    ManagedObject* fresh = insertItem(view(), "fresh", 3);
    fresh->addObject("lists", *pinboard);
    view().deleteObject(*fresh);
    EXPECT_EQ(fresh->managedObjectContext(), nullptr);
    EXPECT_THAT(pinboard->objects("items"), testing::UnorderedElementsAre(item, other));
    EXPECT_FALSE(view().hasChanges());
}

} // namespace
