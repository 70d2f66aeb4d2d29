#include "TestModel.h"

#include "MainLoop.h"
#include "ObjectAccess.h"
#include "StoreCore.h"

#include <Platform/PersistentStore.h>
#include <Platform/UndoManager.h>

#include <gmock/gmock.h>

namespace {

using namespace Platform;
using namespace TestModel;

constexpr int kItems = 4;
constexpr qsizetype kContentSize = 1024 * 1024;

QByteArray contentOf(int index)
{
    return QByteArray(kContentSize, static_cast<char>('a' + index));
}

// Items whose content lies in external files, saved; the store is opened
// anew so that nothing of them is loaded yet.
class DeletedContentTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        for (int index = 0; index < kItems; ++index) {
            ManagedObject* item = insertItem(view(), QStringLiteral("item %1").arg(index), index);
            ManagedObject* content = view().insertNewObject("Content");
            content->setValue("bytes", contentOf(index));
            item->setObject("content", content);
        }
        ASSERT_TRUE(view().save());
        reopen();
        ASSERT_EQ(externalFiles(), kItems);
    }

    void TearDown() override
    {
        view().setUndoManager(nullptr);
        StoreTest::TearDown();
    }

    int externalFiles() const
    {
        std::error_code error;
        int count = 0;
        // Content files are named by their hash; the folder's identity marker
        // is a dot file and holds no content.
        for (const auto& entry : std::filesystem::directory_iterator(container->store().externalStorageFolder(), error)) {
            if (!entry.path().filename().string().starts_with('.'))
                ++count;
        }
        return count;
    }

    qint64 bytesRead() const { return container->store().core().external->bytesRead(); }

    // Deletes every item (its content goes by the cascade rule) as one user
    // action and saves.
    void deleteAllItems()
    {
        auto items = view().fetch(FetchRequest("Item"));
        ASSERT_TRUE(items);
        ASSERT_EQ(items->size(), static_cast<std::size_t>(kItems));
        for (ManagedObject* item : *items)
            view().deleteObject(*item);
        Platform::drainMainQueue();
        ASSERT_TRUE(view().save());
    }

    std::vector<QByteArray> storedContents()
    {
        FetchRequest request("Content");
        auto contents = view().fetch(request);
        std::vector<QByteArray> bytes;
        for (ManagedObject* content : *contents)
            bytes.push_back(content->bytesValue("bytes").value_or(QByteArray()));
        std::sort(bytes.begin(), bytes.end());
        return bytes;
    }

    UndoManager undoManager;
};

enum class Undo { Off, On };

class DeletingContentTest : public DeletedContentTest, public testing::WithParamInterface<Undo> { };

// Deleting needs ids and relationship keys: the content is never read, and
// nothing of it is held after the save, whether an undo step may bring the
// items back (it keeps the files, not the bytes) or not.
TEST_P(DeletingContentTest, ReadsNoContentAndHoldsNoneAfterTheSave)
{
    if (GetParam() == Undo::On)
        view().setUndoManager(&undoManager);
    auto items = view().fetch(FetchRequest("Item"));
    ASSERT_TRUE(items);
    std::vector<ManagedObject*> contents;
    for (ManagedObject* item : *items)
        contents.push_back(item->object("content"));
    const qint64 before = bytesRead();

    deleteAllItems();

    EXPECT_EQ(bytesRead(), before) << "deleting read external content";
    for (ManagedObject* content : contents) {
        EXPECT_TRUE(content->isDeleted());
        EXPECT_EQ(content->bytesValue("bytes"), std::nullopt) << "a saved deletion keeps its content";
    }
    EXPECT_EQ(bytesRead(), before);
    EXPECT_EQ(externalFiles(), GetParam() == Undo::On ? kItems : 0) << "files are kept while an undo step needs them";
    EXPECT_EQ(*view().count(FetchRequest("Content")), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeletingContentTest, testing::Values(Undo::Off, Undo::On),
    [](const auto& row) { return std::string(row.param == Undo::On ? "undo_on" : "undo_off"); });

// The objects of a saved deletion no undo step needs stay (whoever holds one
// keeps a valid pointer) but hold no state: a long-running program that trims
// its history every day keeps no values, relations or tables of what it
// trimmed. Read anyway, they answer empty, and nothing is loaded for them.
TEST_F(DeletedContentTest, SavedDeletionsHoldNoStateAndReadAsEmpty)
{
    auto items = view().fetch(FetchRequest("Item"));
    ASSERT_TRUE(items);
    std::vector<ManagedObject*> objects = *items;
    for (ManagedObject* item : *items) {
        ASSERT_NE(item->stringValue("title"), std::nullopt); // loaded, relations and all
        objects.push_back(item->object("content"));
    }
    const qint64 before = bytesRead();

    deleteAllItems();

    for (ManagedObject* object : objects)
        EXPECT_FALSE(detail::ObjectAccess::holdsState(*object)) << object->description().toStdString() << " holds its state";
    for (ManagedObject* object : objects) {
        EXPECT_EQ(object->managedObjectContext(), nullptr);
        EXPECT_FALSE(object->isFault()) << "nothing is left to load";
        EXPECT_TRUE(object->isDeleted());
    }
    for (ManagedObject* item : *items) {
        EXPECT_EQ(item->stringValue("title"), std::nullopt);
        EXPECT_EQ(item->object("content"), nullptr);
        EXPECT_TRUE(item->objects("lists").empty());
        EXPECT_FALSE(item->hasChanges());
    }
    EXPECT_EQ(bytesRead(), before);
    EXPECT_EQ(externalFiles(), 0);
}

TEST_F(DeletedContentTest, UndoOfASavedDeletionBringsTheContentBack)
{
    view().setUndoManager(&undoManager);
    deleteAllItems();
    ASSERT_EQ(*view().count(FetchRequest("Content")), 0u);

    undoManager.undo();
    ASSERT_TRUE(view().save());
    undoManager.removeAllActions();
    EXPECT_EQ(externalFiles(), kItems);
    reopen();
    std::vector<QByteArray> expected;
    for (int index = 0; index < kItems; ++index)
        expected.push_back(contentOf(index));
    EXPECT_EQ(storedContents(), expected);
    auto items = view().fetch(FetchRequest("Item"));
    ASSERT_EQ(items->size(), static_cast<std::size_t>(kItems));
    for (ManagedObject* item : *items)
        EXPECT_NE(item->object("content"), nullptr) << "the relation comes back with the object";
}

TEST_F(DeletedContentTest, FilesGoWhenTheUndoStepsThatKeptThemGo)
{
    view().setUndoManager(&undoManager);
    deleteAllItems();
    ASSERT_EQ(externalFiles(), kItems);
    // Opening-time garbage collection leaves files an undo step refers to.
    auto connection = container->store().core().connect();
    ASSERT_TRUE(connection);
    ASSERT_TRUE(container->store().core().external->collectGarbage(**connection));
    EXPECT_EQ(externalFiles(), kItems);

    undoManager.removeAllActions();
    EXPECT_EQ(externalFiles(), 0);
}

// A new object takes up the content of a deleted one while the undo step
// still keeps its file: dropping the undo step must not take the file away.
TEST_F(DeletedContentTest, ContentTakenUpAgainOutlivesTheUndoStep)
{
    view().setUndoManager(&undoManager);
    deleteAllItems();
    ManagedObject* content = view().insertNewObject("Content");
    content->setValue("bytes", contentOf(0));
    ASSERT_TRUE(view().save());

    undoManager.removeAllActions();
    EXPECT_EQ(externalFiles(), 1);
    reopen();
    EXPECT_THAT(storedContents(), testing::ElementsAre(contentOf(0)));
}

} // namespace
