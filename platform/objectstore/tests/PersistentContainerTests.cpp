/*
 * Checks which stores a persistent container agrees to open, what it leaves on disk and when
 * content files appear and vanish. The tests write through the view context or a background
 * context, save, and then look at the file system or at the store opened again. Large byte values
 * go to files in an external folder beside the database, so many tests count those files after a
 * save or a reopen. Where a test opens the same store file by hand, it first drops the fixture's
 * container, and mostly drains the main queue too, so that the old container is gone before the
 * new one starts.
 */
#include "TestModel.h"

#include "MainLoop.h"

#include <Platform/ObjectStoreError.h>
#include <Platform/PersistentStore.h>

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace {

using namespace Platform;
using namespace TestModel;

// Yields 0 when the path cannot be read, so a missing file fails a comparison with 0600 instead of
// passing unnoticed. The mask drops the file type bits: a regular file's 0100600 becomes 0600.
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
    // The umask can only be read by setting it, so one call both clears it and returns the value
    // to restore. It belongs to the whole process, not just this thread.
    PermissiveUmask()
        : m_previous(::umask(0))
    {
    }
    ~PermissiveUmask() { ::umask(m_previous); }
    // A copy would restore the umask a second time, possibly after someone else had changed it.
    PermissiveUmask(const PermissiveUmask&) = delete;
    PermissiveUmask& operator=(const PermissiveUmask&) = delete;

private:
    mode_t m_previous;
};

class PersistentContainerTest : public StoreTest { };

TEST_F(PersistentContainerTest, StoreFilesArePrivateWhateverTheUmask)
{
    container.reset();
    // The fixture's folder was made under the ordinary umask, so it has to go for the open below
    // to create folder and files anew.
    std::filesystem::remove_all(storeFile().parent_path());
    // Lives until the end of the test, so the files that the save creates are covered as well as
    // those made on opening.
    PermissiveUmask umask;
    auto opened = PersistentContainer::open(model, storeFile());
    ASSERT_TRUE(opened);
    container = std::move(*opened);
    ManagedObject* item = insertItem(view(), "x", 1, "ImageItem");
    // Big enough to be stored as an external file; the check that the folder is not empty keeps
    // the loop over its entries from passing without a single comparison.
    item->setValue("preview", QByteArray(200 * 1024, 'p'));
    ASSERT_TRUE(view().save());

    EXPECT_EQ(modeOf(storeFile().parent_path()), 0700u);
    EXPECT_EQ(modeOf(storeFile()), 0600u);
    // SQLite keeps these two files beside the database in write-ahead mode while a connection is
    // open, so they are checked before the container closes.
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
    // The container returned here is a temporary that dies at the end of the statement. What
    // remains is a store file written by the newer model, which the next open has to refuse.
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
    // Other refusals carry the same error code, so the text is what shows that the missing
    // migration was the reason.
    EXPECT_THAT(refused.error().message, testing::HasSubstr("no migration"));
}

TEST_F(PersistentContainerTest, StoreWhoseTablesDoNotFitIsRefused)
{
    container.reset();
    Platform::drainMainQueue();
    auto other = std::make_shared<ManagedObjectModel>(1);
    // The entity name matches the stored one but its attribute does not, so the name alone must
    // not be enough to accept the store.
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
        // The count through the view context below finds this object only if both contexts work on
        // the same in-memory store.
        insertItem(**background, "bg", 1);
        ASSERT_TRUE((*background)->save());
    });
    EXPECT_EQ(*(*memory)->viewContext().count(FetchRequest("Item")), 1u);
    // The background context is released and the queue drained while the in-memory container still
    // exists.
    background->reset();
    Platform::drainMainQueue();
}

class ExternalStorageTest : public StoreTest {
protected:
    std::vector<std::filesystem::path> externalFiles() const
    {
        std::vector<std::filesystem::path> files;
        // With an error code the iterator does not throw for a folder that does not exist but
        // comes out empty, so the result is simply an empty list.
        std::error_code error;
        // Content files only, not the folder's ownership marker.
        for (const auto& entry : std::filesystem::directory_iterator(container->store().externalStorageFolder(), error)) {
            if (entry.path().filename() != ".store-identifier")
                files.push_back(entry.path());
        }
        return files;
    }
};

TEST_F(ExternalStorageTest, LargeBytesLiveInOneFileSharedByEqualContent)
{
    // The two sizes sit on either side of the limit: 131073 bytes go to a file, 131072 stay in the
    // database. Two objects with the large value and one with the small therefore make one file.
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

    // The identifiers are taken before the reopen because the object pointers belong to the
    // context that it replaces.
    const ObjectID firstID = first->objectID();
    const ObjectID inlineID = inline_->objectID();
    reopen();
    EXPECT_EQ((*view().existingObject(firstID))->bytesValue("bytes"), large);
    EXPECT_EQ((*view().existingObject(inlineID))->bytesValue("bytes"), small);

    view().deleteObject(**view().existingObject(firstID));
    ASSERT_TRUE(view().save());
    EXPECT_EQ(externalFiles().size(), 1u) << "still used by the second object";
    auto remaining = view().fetch(FetchRequest("Content"));
    // Replaces the value in both remaining objects, the second large one included. That was the
    // last use of the file, so the save has to remove it.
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
    // This value cannot be encoded, which makes the whole save fail. The large content is part of
    // the same save, so no file may be left for it either.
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
    // No stored object refers to this file. After the reopen one file is left, the one saved
    // above.
    QFile stray(QString::fromStdString((external / std::string(64, 'a')).string()));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    reopen();
    EXPECT_EQ(externalFiles().size(), 1u);
}

// Saving bytes whose file exists but no longer matches its hash writes the
// file again, so the new copy reads back.
TEST_F(ExternalStorageTest, DamagedFileIsWrittenAgainWhenTheSameBytesAreSaved)
{
    const QByteArray large(200 * 1024, 'd');
    ManagedObject* first = view().insertNewObject("Content");
    first->setValue("bytes", large);
    ASSERT_TRUE(view().save());
    ASSERT_EQ(externalFiles().size(), 1u);
    {
        // The inner scope closes the file, so the damage is on disk before the next save looks at
        // it. Opening for reading and writing keeps the old content; six bytes are replaced in the
        // middle and the length stays 204800, so the size alone does not give the damage away.
        QFile file(QString::fromStdString(externalFiles().front().string()));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(100);
        file.write("damage");
    }
    ManagedObject* second = view().insertNewObject("Content");
    second->setValue("bytes", large);
    ASSERT_TRUE(view().save());
    const ObjectID secondID = second->objectID();
    const ObjectID firstID = first->objectID();
    reopen();
    EXPECT_EQ((*view().existingObject(secondID))->bytesValue("bytes"), large);
    EXPECT_EQ((*view().existingObject(firstID))->bytesValue("bytes"), large) << "one file serves both";
}

// An update of an object another context deleted meanwhile writes and counts
// no content file: nothing would ever release it.
TEST_F(ExternalStorageTest, UpdateOfAnObjectDeletedElsewhereLeavesNoFile)
{
    ManagedObject* content = view().insertNewObject("Content");
    content->setValue("bytes", QByteArray("small"));
    ASSERT_TRUE(view().save());
    const ObjectID id = content->objectID();
    auto background = container->newBackgroundContext();
    ASSERT_TRUE(background);
    (*background)->performAndWait([&] {
        auto object = (*background)->existingObject(id);
        ASSERT_TRUE(object);
        (*background)->deleteObject(**object);
        ASSERT_TRUE((*background)->save());
    });
    // The view context still holds the object although its row is gone. The save is expected to
    // succeed, yet neither write the 300 KiB to a file nor bring the row back, which the count
    // after the reopen confirms.
    content->setValue("bytes", QByteArray(300 * 1024, 'u'));
    EXPECT_TRUE(view().save());
    background->reset();
    Platform::drainMainQueue();
    EXPECT_TRUE(externalFiles().empty());
    reopen();
    EXPECT_EQ(*view().count(FetchRequest("Content")), 0u);
}

// One row describes the content folder as the reopen finds it, and whether a stray file in it
// should then be gone.
struct ForeignFolderCase {
    const char* name;
    const char* marker; // null: no marker file
    bool storeFileEmptied; // the store file was cut to nothing before the reopen
    bool strayRemoved;
};

// The word "self" is not written as such: the test replaces it with the identifier of the open
// store. Only the first row, with the own marker and an intact store file, expects the stray file
// to be deleted.
const ForeignFolderCase kForeignFolderCases[] = {
    { "own_marker", "self", false, true },
    { "other_store_marker", "00000000-0000-0000-0000-000000000000", false, false },
    { "no_marker_and_no_file_of_ours", nullptr, false, false },
    { "store_file_emptied", "self", true, false },
};

// Takes the parameter through the interface class because the fixture already derives from the
// test base class, which must not be inherited twice.
class ExternalFolderOwnershipTest : public ExternalStorageTest, public testing::WithParamInterface<ForeignFolderCase> { };

// The clean-up deletes only in a folder marked as this store's, and never
// for a store this open created.
TEST_P(ExternalFolderOwnershipTest, DeletesOnlyInItsOwnFolder)
{
    const ForeignFolderCase& row = GetParam();
    const auto contentFolder = container->store().externalStorageFolder();
    // Nothing large has been saved in this test, so the folder may not exist yet; if it does, the
    // call changes nothing.
    std::filesystem::create_directories(contentFolder);
    const auto stray = contentFolder / std::string(64, 'b');
    // Opening for writing creates an empty file, and the temporary closes it again at once.
    ASSERT_TRUE(QFile(QString::fromStdString(stray.string())).open(QIODevice::WriteOnly));
    const auto marker = contentFolder / ".store-identifier";
    // Each row starts without a marker, whatever was there before; removing a missing file is not
    // an error.
    std::filesystem::remove(marker);
    if (row.marker) {
        QFile file(QString::fromStdString(marker.string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The identifier has to be read here, while the container is still open.
        file.write(std::string(row.marker) == "self" ? container->store().identifier().toLatin1() : QByteArray(row.marker));
    }
    container.reset();
    Platform::drainMainQueue();
    if (row.storeFileEmptied) {
        // SQLite takes an empty file for a new database, so the open below creates a store afresh.
        // The side files go too, so that nothing of the old store is left beside it.
        std::filesystem::resize_file(storeFile(), 0);
        std::filesystem::remove(storeFile().string() + "-wal");
        std::filesystem::remove(storeFile().string() + "-shm");
    }
    auto opened = PersistentContainer::open(model, storeFile());
    ASSERT_TRUE(opened) << opened.error().message;
    container = std::move(*opened);
    EXPECT_EQ(!std::filesystem::exists(stray), row.strayRemoved);
}

// The result becomes part of the test's name, so the names in the table must be unique and made of
// letters, digits and underscores.
std::string foreignFolderName(const testing::TestParamInfo<ForeignFolderCase>& row)
{
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ExternalFolderOwnershipTest, testing::ValuesIn(kForeignFolderCases), foreignFolderName);

TEST_F(ExternalStorageTest, FirstUseMarksTheFolderAsTheStores)
{
    view().insertNewObject("Content")->setValue("bytes", QByteArray(300 * 1024, 'm'));
    ASSERT_TRUE(view().save());
    QFile marker(QString::fromStdString((container->store().externalStorageFolder() / ".store-identifier").string()));
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    // Trimming lets the marker end in a line break without failing the comparison.
    EXPECT_EQ(QString::fromLatin1(marker.readAll()).trimmed(), container->store().identifier());
    // Masks out the owner's bits: the marker passes if neither the group nor others may read it.
    EXPECT_EQ(marker.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

} // namespace
