#include "TestModel.h"

#include "MainLoop.h"

#include <Platform/ObjectStoreError.h>
#include <Platform/PersistentStore.h>

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace {

using namespace Platform;
using namespace TestModel;

mode_t modeOf(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Runs with a permissive umask, so modes come from the store, not the umask.
class PermissiveUmask {
public:
    PermissiveUmask()
        : m_previous(::umask(0))
    {
    }
    ~PermissiveUmask() { ::umask(m_previous); }
    PermissiveUmask(const PermissiveUmask&) = delete;
    PermissiveUmask& operator=(const PermissiveUmask&) = delete;

private:
    mode_t m_previous;
};

class PersistentContainerTest : public StoreTest { };

TEST_F(PersistentContainerTest, StoreFilesArePrivateWhateverTheUmask)
{
    container.reset();
    std::filesystem::remove_all(storeFile().parent_path());
    PermissiveUmask umask;
    auto opened = PersistentContainer::open(model, storeFile());
    ASSERT_TRUE(opened);
    container = std::move(*opened);
    ManagedObject* item = insertItem(view(), "x", 1, "ImageItem");
    item->setValue("preview", QByteArray(200 * 1024, 'p'));
    ASSERT_TRUE(view().save());

    EXPECT_EQ(modeOf(storeFile().parent_path()), 0700u);
    EXPECT_EQ(modeOf(storeFile()), 0600u);
    EXPECT_EQ(modeOf(storeFile().string() + "-wal"), 0600u);
    EXPECT_EQ(modeOf(storeFile().string() + "-shm"), 0600u);
    const std::filesystem::path external = container->store().externalStorageFolder();
    EXPECT_EQ(modeOf(external), 0700u);
    ASSERT_FALSE(std::filesystem::is_empty(external));
    for (const auto& entry : std::filesystem::directory_iterator(external))
        EXPECT_EQ(modeOf(entry.path()), 0600u) << entry.path();
}

TEST_F(PersistentContainerTest, ReopeningKeepsTheStoreAndItsIdentity)
{
    insertItem(view(), "kept", 1);
    ASSERT_TRUE(view().save());
    const QString identifier = container->store().identifier();
    reopen();
    EXPECT_EQ(container->store().identifier(), identifier);
    EXPECT_EQ(*view().count(FetchRequest("Item")), 1u);
}

TEST_F(PersistentContainerTest, StoreOfANewerModelIsRefused)
{
    container.reset();
    Platform::drainMainQueue();
    std::filesystem::remove_all(storeFile().parent_path());
    auto newer = makeModel(2);
    ASSERT_TRUE(newer->finalize());
    ASSERT_TRUE(PersistentContainer::open(newer, storeFile()));
    Platform::drainMainQueue();
    auto refused = PersistentContainer::open(model, storeFile());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(hasCode(refused.error(), ObjectStoreErrorCode::IncompatibleStore));
}

TEST_F(PersistentContainerTest, OlderStoreWithoutAMigrationIsRefused)
{
    container.reset();
    Platform::drainMainQueue();
    auto newer = makeModel(2);
    ASSERT_TRUE(newer->finalize());
    auto refused = PersistentContainer::open(newer, storeFile());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(hasCode(refused.error(), ObjectStoreErrorCode::IncompatibleStore));
    EXPECT_THAT(refused.error().message, testing::HasSubstr("no migration"));
}

TEST_F(PersistentContainerTest, StoreWhoseTablesDoNotFitIsRefused)
{
    container.reset();
    Platform::drainMainQueue();
    auto other = std::make_shared<ManagedObjectModel>(1);
    other->addEntity("Item").addAttribute({ .name = "somethingElse", .type = AttributeType::String });
    ASSERT_TRUE(other->finalize());
    auto refused = PersistentContainer::open(other, storeFile());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(hasCode(refused.error(), ObjectStoreErrorCode::IncompatibleStore));
}

TEST_F(PersistentContainerTest, InMemoryStoreServesBackgroundContextsToo)
{
    auto memory = PersistentContainer::openInMemory(model);
    ASSERT_TRUE(memory);
    EXPECT_TRUE((*memory)->store().isInMemory());
    auto background = (*memory)->newBackgroundContext();
    ASSERT_TRUE(background);
    (*background)->performAndWait([&] {
        insertItem(**background, "bg", 1);
        ASSERT_TRUE((*background)->save());
    });
    EXPECT_EQ(*(*memory)->viewContext().count(FetchRequest("Item")), 1u);
    background->reset();
    Platform::drainMainQueue();
}

class ExternalStorageTest : public StoreTest {
protected:
    std::vector<std::filesystem::path> externalFiles() const
    {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(container->store().externalStorageFolder(), error))
            files.push_back(entry.path());
        return files;
    }
};

TEST_F(ExternalStorageTest, LargeBytesLiveInOneFileSharedByEqualContent)
{
    const QByteArray large(128 * 1024 + 1, 'L');
    const QByteArray small(128 * 1024, 'S');
    ManagedObject* first = view().insertNewObject("Content");
    first->setValue("bytes", large);
    ManagedObject* second = view().insertNewObject("Content");
    second->setValue("bytes", large);
    ManagedObject* inline_ = view().insertNewObject("Content");
    inline_->setValue("bytes", small);
    ASSERT_TRUE(view().save());
    ASSERT_EQ(externalFiles().size(), 1u);

    const ObjectID firstID = first->objectID();
    const ObjectID inlineID = inline_->objectID();
    reopen();
    EXPECT_EQ((*view().existingObject(firstID))->bytesValue("bytes"), large);
    EXPECT_EQ((*view().existingObject(inlineID))->bytesValue("bytes"), small);

    view().deleteObject(**view().existingObject(firstID));
    ASSERT_TRUE(view().save());
    EXPECT_EQ(externalFiles().size(), 1u) << "still used by the second object";
    auto remaining = view().fetch(FetchRequest("Content"));
    for (ManagedObject* object : *remaining)
        object->setValue("bytes", QByteArray("tiny"));
    ASSERT_TRUE(view().save());
    EXPECT_TRUE(externalFiles().empty()) << "content of deleted objects must not linger";
}

TEST_F(ExternalStorageTest, FailedSaveTakesBackTheFilesItWrote)
{
    ManagedObject* content = view().insertNewObject("Content");
    content->setValue("bytes", QByteArray(300 * 1024, 'x'));
    ManagedObject* bad = insertItem(view(), "bad", 1, "TextItem");
    bad->setValue("preview", Value::transformed(RichText { "unencodable", false }));
    ASSERT_FALSE(view().save());
    EXPECT_TRUE(externalFiles().empty());
}

TEST_F(ExternalStorageTest, StrayFilesAreRemovedOnOpening)
{
    ManagedObject* content = view().insertNewObject("Content");
    content->setValue("bytes", QByteArray(300 * 1024, 'x'));
    ASSERT_TRUE(view().save());
    const auto external = container->store().externalStorageFolder();
    QFile stray(QString::fromStdString((external / std::string(64, 'a')).string()));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    reopen();
    EXPECT_EQ(externalFiles().size(), 1u);
}

} // namespace
