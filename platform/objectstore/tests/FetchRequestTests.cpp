#include "TestModel.h"

#include <Platform/FetchedResultsController.h>
#include <Platform/ObjectStoreError.h>

#include <gmock/gmock.h>

#include <sqlite3.h>

namespace {

using namespace Platform;
using namespace TestModel;
using testing::ElementsAre;
using testing::ElementsAreArray;

class FetchRequestTest : public StoreTest {
protected:
    // Items t0..t9 at seconds 0..9, saved.
    void populate(int count = 10)
    {
        for (int index = 0; index < count; ++index)
            insertItem(view(), QStringLiteral("t%1").arg(index), index, index % 3 == 0 ? "TextItem" : "Item");
        ASSERT_TRUE(view().save());
    }

    static FetchRequest newestFirst(const char* entity = "Item")
    {
        FetchRequest request(entity);
        request.sortDescriptors = { { "timestamp", SortOrder::Descending } };
        return request;
    }
};

TEST_F(FetchRequestTest, ParentEntityIncludesSubentitiesUnlessAskedNot)
{
    populate();
    view().insertNewObject("Pinboard");
    view().insertNewObject("History");
    ASSERT_TRUE(view().save());

    EXPECT_EQ(*view().count(FetchRequest("Item")), 10u);
    EXPECT_EQ(*view().count(FetchRequest("TextItem")), 4u);
    FetchRequest exact("Item");
    exact.includesSubentities = false;
    EXPECT_EQ(*view().count(exact), 6u);
    auto lists = view().fetch(FetchRequest("List"));
    ASSERT_TRUE(lists);
    ASSERT_EQ(lists->size(), 2u);
    EXPECT_EQ(lists->at(0)->entity().name(), "Pinboard");
    EXPECT_EQ(lists->at(1)->entity().name(), "History");
}

TEST_F(FetchRequestTest, CountAddsUnsavedChangesToTheStoredMatches)
{
    populate(5);
    // Only new objects pending: every stored match still counts.
    insertItem(view(), QStringLiteral("new"), 100, "Item");
    EXPECT_EQ(*view().count(FetchRequest("Item")), 6u);
    ASSERT_TRUE(view().save());

    // A stored object deleted and another inserted, both unsaved.
    auto stored = view().fetch(newestFirst());
    ASSERT_TRUE(stored);
    view().deleteObject(*stored->front());
    insertItem(view(), QStringLiteral("newer"), 101, "Item");
    insertItem(view(), QStringLiteral("newest"), 102, "Item");
    EXPECT_EQ(*view().count(FetchRequest("Item")), 7u);
}

// A list's members are counted from the join table when the count covers a
// whole table; from either side of the relation, before and after unsaved
// changes to the membership, it must agree with the rows themselves.
TEST_F(FetchRequestTest, ListMembersCountFromEitherSideOfTheRelation)
{
    populate(6);
    ManagedObject* pinboard = view().insertNewObject("Pinboard");
    ManagedObject* other = view().insertNewObject("Pinboard");
    auto stored = view().fetch(newestFirst());
    ASSERT_TRUE(stored);
    const std::vector<ManagedObject*> items = *stored; // t5 .. t0; t3 and t0 are text items
    for (std::size_t index = 0; index < items.size(); index += 2)
        items[index]->addObject("lists", *pinboard);
    items[0]->addObject("lists", *other);
    ASSERT_TRUE(view().save());

    const auto members = [&](const char* entity) {
        FetchRequest request(entity);
        request.predicate = Predicate::any("lists", ComparisonOperator::Equal, pinboard->objectID());
        auto counted = view().count(request);
        EXPECT_TRUE(counted) << counted.error().message;
        return counted ? *counted : 0u;
    };
    const auto listsHolding = [&](ManagedObject* item) {
        FetchRequest request("List");
        request.predicate = Predicate::any("items", ComparisonOperator::Equal, item->objectID());
        auto counted = view().count(request);
        EXPECT_TRUE(counted) << counted.error().message;
        return counted ? *counted : 0u;
    };
    EXPECT_EQ(members("Item"), 3u);
    EXPECT_EQ(members("TextItem"), 1u);
    EXPECT_EQ(listsHolding(items[0]), 2u);
    EXPECT_EQ(listsHolding(items[1]), 0u);

    // Unsaved: a member deleted, one taken out, one put in, a new item added.
    view().deleteObject(*items[0]);
    items[2]->removeObject("lists", *pinboard);
    items[1]->addObject("lists", *pinboard);
    insertItem(view(), QStringLiteral("new"), 50)->addObject("lists", *pinboard);
    EXPECT_EQ(members("Item"), 3u);
    EXPECT_EQ(members("TextItem"), 0u);
    EXPECT_EQ(listsHolding(items[1]), 1u);
    EXPECT_EQ(listsHolding(items[2]), 0u);

    ASSERT_TRUE(view().save());
    EXPECT_EQ(members("Item"), 3u);
    EXPECT_EQ(listsHolding(items[1]), 1u);
    view().deleteObject(*pinboard);
    ASSERT_TRUE(view().save());
    EXPECT_EQ(members("Item"), 0u);
}

// A store made before lists' member counts were kept gets them when it is
// opened; from then on every save keeps them, whatever it changes.
TEST_F(FetchRequestTest, AStoreWithoutMemberCountsIsCountedOnOpenAndKeepsCounting)
{
    populate(6);
    ManagedObject* pinboard = view().insertNewObject("Pinboard");
    ManagedObject* other = view().insertNewObject("Pinboard");
    auto stored = view().fetch(newestFirst());
    ASSERT_TRUE(stored);
    for (ManagedObject* item : *stored)
        item->addObject("lists", *pinboard);
    (*stored)[0]->addObject("lists", *other);
    ASSERT_TRUE(view().save());
    const ObjectID pinboardID = pinboard->objectID();
    const ObjectID otherID = other->objectID();
    container.reset();

    // As an older build left it: the join rows, no counts.
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(storeFile().c_str(), &database), SQLITE_OK);
    char* failure = nullptr;
    const int dropped = sqlite3_exec(database,
        "DROP TRIGGER \"_J_Item_lists_counted_insert\"; DROP TRIGGER \"_J_Item_lists_counted_delete\"; "
        "DROP TRIGGER \"_J_Item_lists_counted_update\"; DROP TABLE \"_J_Item_lists_count\";",
        nullptr, nullptr, &failure);
    EXPECT_EQ(dropped, SQLITE_OK) << (failure ? failure : "");
    sqlite3_free(failure);
    sqlite3_close(database);
    reopen();

    const auto members = [&](const ObjectID& list) {
        FetchRequest request("Item");
        request.predicate = Predicate::any("lists", ComparisonOperator::Equal, list);
        auto counted = view().count(request);
        EXPECT_TRUE(counted) << counted.error().message;
        return counted ? *counted : 0u;
    };
    EXPECT_EQ(members(pinboardID), 6u);
    EXPECT_EQ(members(otherID), 1u);

    auto reopenedItems = view().fetch(newestFirst());
    ASSERT_TRUE(reopenedItems);
    auto reopenedPinboard = view().existingObject(pinboardID);
    ASSERT_TRUE(reopenedPinboard);
    view().deleteObject(*(*reopenedItems)[0]);
    (*reopenedItems)[1]->removeObject("lists", **reopenedPinboard);
    insertItem(view(), QStringLiteral("new"), 50)->addObject("lists", **reopenedPinboard);
    ASSERT_TRUE(view().save());
    EXPECT_EQ(members(pinboardID), 5u);
    EXPECT_EQ(members(otherID), 0u);
    reopen();
    EXPECT_EQ(members(pinboardID), 5u);
}

TEST_F(FetchRequestTest, SortsByEveryDescriptorThenByAge)
{
    ManagedObject* b2 = insertItem(view(), "b", 2);
    ManagedObject* a5 = insertItem(view(), "a", 5);
    ManagedObject* b1 = insertItem(view(), "b", 1);
    ManagedObject* nil = insertItem(view(), "x", 3);
    nil->setValue("title", Value());
    ManagedObject* tie = insertItem(view(), "b", 2);
    ASSERT_TRUE(view().save());

    FetchRequest request("Item");
    request.sortDescriptors = { { "title", SortOrder::Ascending }, { "timestamp", SortOrder::Descending } };
    auto sorted = view().fetch(request);
    ASSERT_TRUE(sorted);
    // Full ties go by age in the last key's direction: newer first here.
    EXPECT_THAT(*sorted, ElementsAre(nil, a5, tie, b2, b1));
    request.sortDescriptors = { { "title", SortOrder::Descending } };
    sorted = view().fetch(request);
    EXPECT_THAT(*sorted, ElementsAre(tie, b1, b2, a5, nil));
    request.sortDescriptors = { { "title", SortOrder::Ascending } };
    sorted = view().fetch(request);
    EXPECT_THAT(*sorted, ElementsAre(nil, a5, b2, b1, tie));
}

struct PageCase {
    const char* name;
    std::size_t offset;
    std::size_t limit;
    std::vector<QString> expected;
};

// Saved t0..t9; unsaved: t9 deleted, t4 moved to the top (second 20),
// "new" inserted at second 15, t0's timestamp moved below everything.
const PageCase kPageCases[] = {
    { "first_page", 0, 3, { "t4", "new", "t8" } },
    { "second_page", 3, 3, { "t7", "t6", "t5" } },
    { "tail_past_the_end", 8, 5, { "t1", "t0" } },
    { "offset_past_everything", 20, 5, {} },
    { "no_limit_with_offset", 7, 0, { "t2", "t1", "t0" } },
};

class PageTest : public FetchRequestTest, public testing::WithParamInterface<PageCase> { };

TEST_P(PageTest, LimitAndOffsetApplyAfterUnsavedChanges)
{
    populate();
    auto all = view().fetch(newestFirst());
    ASSERT_TRUE(all);
    view().deleteObject(*all->at(0)); // t9
    all->at(5)->setValue("timestamp", at(20)); // t4
    all->at(9)->setValue("timestamp", at(-5)); // t0
    insertItem(view(), "new", 15);

    FetchRequest request = newestFirst();
    request.fetchOffset = GetParam().offset;
    request.fetchLimit = GetParam().limit;
    auto page = view().fetch(request);
    ASSERT_TRUE(page) << page.error().message;
    EXPECT_THAT(titles(*page), ElementsAreArray(GetParam().expected));
    EXPECT_EQ(*view().count(FetchRequest("Item")), 10u);

    FetchRequest storeOnly = request;
    storeOnly.includesPendingChanges = false;
    auto stored = view().fetch(storeOnly);
    ASSERT_TRUE(stored);
    EXPECT_THAT(titles(*stored), testing::Not(testing::Contains(QString("new"))));
}

std::string pageCaseName(const testing::TestParamInfo<PageCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PageTest, testing::ValuesIn(kPageCases), pageCaseName);

TEST_F(FetchRequestTest, BatchedFetchLoadsRowsOneBatchAtATime)
{
    populate(50);
    reopen();
    FetchRequest request = newestFirst();
    request.fetchBatchSize = 20;
    auto objects = view().fetch(request);
    ASSERT_TRUE(objects);
    ASSERT_EQ(objects->size(), 50u);
    for (ManagedObject* object : *objects)
        ASSERT_TRUE(object->isFault());
    EXPECT_EQ(objects->at(25)->stringValue("title"), "t24");
    EXPECT_FALSE(objects->at(20)->isFault());
    EXPECT_FALSE(objects->at(39)->isFault());
    EXPECT_TRUE(objects->at(19)->isFault());
    EXPECT_TRUE(objects->at(40)->isFault());
    EXPECT_EQ(objects->at(49)->stringValue("title"), "t0");
}

TEST_F(FetchRequestTest, FetchSeesUnsavedChangesOfTheContext)
{
    populate(3);
    ManagedObject* fresh = insertItem(view(), "fresh", 10);
    auto all = view().fetch(newestFirst());
    ASSERT_TRUE(all);
    EXPECT_EQ(all->front(), fresh);
    view().deleteObject(*fresh);
    view().deleteObject(*all->back());
    EXPECT_THAT(titles(*view().fetch(newestFirst())), ElementsAre("t2", "t1"));
    FetchRequest renamed("Item");
    all->at(1)->setValue("title", "renamed");
    renamed.predicate = Key("title") == Value("renamed");
    EXPECT_EQ(*view().count(renamed), 1u);
}

TEST_F(FetchRequestTest, UnknownEntityAndBadSortAreErrors)
{
    auto missing = view().fetch(FetchRequest("Nope"));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(hasCode(missing.error(), ObjectStoreErrorCode::UnknownKey));
    FetchRequest sorted("Item");
    sorted.sortDescriptors = { { "timestamp DESC; DROP TABLE Item", SortOrder::Ascending } };
    EXPECT_FALSE(view().fetch(sorted));
    sorted.sortDescriptors = { { "lists", SortOrder::Ascending } };
    EXPECT_FALSE(view().fetch(sorted));
}

TEST_F(FetchRequestTest, StoreFailureIsAnErrorNotAnEmptyAnswer)
{
    populate(2);
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(storeFile().c_str(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle, "ALTER TABLE \"Item\" RENAME TO \"Gone\"", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);

    auto fetched = view().fetch(FetchRequest("Item"));
    ASSERT_FALSE(fetched);
    EXPECT_TRUE(hasCode(fetched.error(), ObjectStoreErrorCode::Sqlite));
    EXPECT_FALSE(view().count(FetchRequest("Item")));
}

// A sort through a relationship would go stale when the related object
// changes (nothing re-sorts the objects that point to it): it is refused by
// fetches, counts and results controllers alike, naming the key path.
TEST_F(FetchRequestTest, SortKeyThroughARelationshipIsRefused)
{
    ManagedObject* application = view().insertNewObject("Application");
    application->setValue("bundleIdentifier", "org.example");
    insertItem(view(), "a", 1)->setObject("application", application);
    ASSERT_TRUE(view().save());
    FetchRequest request("Item");
    request.sortDescriptors = { { "application.bundleIdentifier", SortOrder::Ascending } };
    for (const bool withUnsavedChanges : { false, true }) {
        if (withUnsavedChanges)
            application->setValue("bundleIdentifier", "org.renamed");
        auto fetched = view().fetch(request);
        ASSERT_FALSE(fetched);
        EXPECT_TRUE(hasCode(fetched.error(), ObjectStoreErrorCode::UnsupportedKeyPath));
        EXPECT_THAT(fetched.error().message, testing::HasSubstr("'application.bundleIdentifier'"));
        EXPECT_FALSE(view().fetchObjectIDs(request));
    }
    FetchedResultsController controller(view(), request);
    auto status = controller.performFetch();
    ASSERT_FALSE(status);
    EXPECT_TRUE(hasCode(status.error(), ObjectStoreErrorCode::UnsupportedKeyPath));
    EXPECT_EQ(controller.numberOfObjects(), 0u);
}

} // namespace

namespace {

using namespace Platform;
using namespace TestModel;

class TextOrderTest : public StoreTest { };

// SQLite orders text by UTF-8 bytes (code points); memory must agree, also
// where UTF-16 would not (characters beyond the basic plane).
TEST_F(TextOrderTest, StoreAndMemorySortTextAlike)
{
    const QStringList texts { QString::fromUtf8("\xef\xbc\xa1"), QString::fromUtf8("\xf0\x9f\x98\x80"), "Z", "a", "", QString::fromUtf8("\xc3\xa9") };
    for (int index = 0; index < texts.size(); ++index)
        insertItem(view(), texts[index], index);
    FetchRequest request("Item");
    request.sortDescriptors = { { "title", SortOrder::Ascending } };
    auto inMemory = view().fetch(request);
    ASSERT_TRUE(inMemory);
    ASSERT_TRUE(view().save());
    auto stored = view().fetch(request);
    ASSERT_TRUE(stored);
    EXPECT_EQ(titles(*inMemory), titles(*stored));
    EXPECT_EQ(titles(*stored).back(), QString::fromUtf8("\xf0\x9f\x98\x80"));
}

} // namespace
