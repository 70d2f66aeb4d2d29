/*
 * Checks how opening treats a store file that is damaged and one that cannot be reached. The
 * fixture builds a sound store with side files, closes it and keeps its bytes; each test then
 * changes the files and opens the store again. Damage must move the whole set aside and start a
 * fresh store, while an unreachable or linked file must give an Io error and stay where it is. The
 * container has to be closed and the main queue drained before the files are touched.
 */
#include "TestModel.h"

#include "MainLoop.h"

#include <Platform/ObjectStoreError.h>
#include <Platform/PersistentStore.h>

#include <QFile>

#include <gmock/gmock.h>

#include <unistd.h>

namespace {

using namespace Platform;
using namespace TestModel;
namespace fs = std::filesystem;

// Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value. A file
// that does not open records a failure and yields no bytes.
QByteArray readAll(const fs::path& file)
{
    QFile handle(QString::fromStdString(file.string()));
    EXPECT_TRUE(handle.open(QIODevice::ReadOnly)) << file;
    return handle.readAll();
}

// Truncation matters when the new bytes are fewer than the old: without it the tail of the sound
// database would remain.
void writeAll(const fs::path& file, const QByteArray& bytes)
{
    QFile handle(QString::fromStdString(file.string()));
    ASSERT_TRUE(handle.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file;
    handle.write(bytes);
}

// Sorted because directory iteration has no defined order, and the tests compare two listings for
// equality.
std::vector<std::string> entriesOf(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A store with an item, large content and a search index beside it, closed.
class DamagedStoreTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        insertItem(view(), "kept", 1);
        // At 300 KiB the content goes into a file of its own in the "-external" folder, so the set
        // to be moved includes a folder as well as plain files.
        view().insertNewObject("Content")->setValue("bytes", QByteArray(300 * 1024, 'k'));
        ASSERT_TRUE(view().save());
        // The store is closed and the queued work run before the bytes are read, so the copy is of
        // a file this fixture no longer has open.
        container.reset();
        Platform::drainMainQueue();
        // Only the file's presence and bytes matter to the tests; the text is no real index.
        writeAll(storeFile().string() + "-search", "index");
        original = readAll(storeFile());
    }

    fs::path folderPath() const { return storeFile().parent_path(); }

    QByteArray original;
};

struct Damage {
    const char* name;
    std::function<QByteArray(const QByteArray&)> apply;
};

// Each row turns the sound file's bytes into damaged ones. "short_of_a_header" leaves 15 bytes,
// SQLite's opening text without its closing zero byte, where the file header takes 100.
const Damage kDamages[] = {
    { "not_a_database", [](const QByteArray& bytes) { return QByteArray(bytes.size(), 'z'); } },
    { "short_of_a_header", [](const QByteArray&) { return QByteArray("SQLite format 3"); } },
    { "truncated", [](const QByteArray& bytes) { return bytes.left(bytes.size() / 2); } },
    { "malformed_schema", [](const QByteArray& bytes) {
         QByteArray damaged = bytes;
         // Page 1's b-tree header after the 100-byte file header: an
         // impossible page type.
         damaged[100] = 0x7f;
         return damaged;
     } },
};

class DamageTest : public DamagedStoreTest, public testing::WithParamInterface<Damage> { };

// A damaged store is moved aside whole into one dated folder and a fresh
// store starts in its place.
TEST_P(DamageTest, MovesTheStoreSetAsideAndStartsAFreshStore)
{
    const QByteArray damaged = GetParam().apply(original);
    writeAll(storeFile(), damaged);
    // A leftover write-ahead log could supply sound pages in place of the damaged ones and hide
    // the damage.
    fs::remove(storeFile().string() + "-wal");

    auto opened = PersistentContainer::open(model, storeFile());
    ASSERT_TRUE(opened) << opened.error().message;
    container = std::move(*opened);
    EXPECT_EQ(*view().count(FetchRequest("Item")), 0u) << "a fresh store";

    const auto& moved = container->damagedStoreSet();
    ASSERT_TRUE(moved);
    // The expected folder is made canonical because the store works with the resolved path, which
    // can differ if the temporary folder is reached through a link.
    EXPECT_EQ(moved->parent_path(), fs::canonical(folderPath()));
    EXPECT_THAT(moved->filename().string(), testing::StartsWith("Tolvan.db-damaged-"));
    EXPECT_EQ(readAll(*moved / "Tolvan.db"), damaged) << "the old file, as it was";
    EXPECT_EQ(readAll(*moved / "Tolvan.db-search"), "index");
    EXPECT_EQ(entriesOf(*moved / "Tolvan.db-external").size(), 2u) << "the content file and its marker";
    // The side files must leave their old places too, or the fresh store would start beside an
    // index and content that belong to the old one.
    EXPECT_FALSE(fs::exists(storeFile().string() + "-search"));
    EXPECT_FALSE(fs::exists(storeFile().string() + "-external"));

    container.reset();
    Platform::drainMainQueue();
    auto again = PersistentContainer::open(model, storeFile());
    ASSERT_TRUE(again);
    EXPECT_FALSE((*again)->damagedStoreSet()) << "the flag belongs to the start that moved the files";
}

std::string damageName(const testing::TestParamInfo<Damage>& row)
{
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, DamageTest, testing::ValuesIn(kDamages), damageName);

// A store that cannot be reached may be sound: nothing is moved, and the
// error names the path.
TEST_F(DamagedStoreTest, FolderWhereTheStoreFileShouldBeMovesNothing)
{
    const QByteArray kept = readAll(storeFile());
    // The sound database stays in the folder under another name while a directory takes its place,
    // so the path exists but is no file that can be opened.
    fs::rename(storeFile(), folderPath() / "elsewhere.db");
    fs::create_directory(storeFile());
    // Listed after the setup changes, so a difference at the end can come only from the attempt to
    // open.
    const auto before = entriesOf(folderPath());
    auto refused = PersistentContainer::open(model, storeFile());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(hasCode(refused.error(), ObjectStoreErrorCode::Io));
    EXPECT_THAT(refused.error().message, testing::HasSubstr(fs::canonical(storeFile()).string()));
    EXPECT_EQ(entriesOf(folderPath()), before);
}

TEST_F(DamagedStoreTest, UnreadableStoreFileMovesNothing)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file; the unreadable case needs an ordinary user";
    fs::permissions(storeFile(), fs::perms::none);
    const auto before = entriesOf(folderPath());
    auto refused = PersistentContainer::open(model, storeFile());
    // Restored before the assertions, because a failing ASSERT returns at once and would leave the
    // file unreadable.
    fs::permissions(storeFile(), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(hasCode(refused.error(), ObjectStoreErrorCode::Io));
    EXPECT_EQ(entriesOf(folderPath()), before);
}

// Links on the way to the store's folder (a linked home or data folder) are
// followed; a store file that is itself a link is refused.
TEST_F(DamagedStoreTest, LinkedFolderOnThePathOpens)
{
    const fs::path linked = fs::path(folder.path().toStdString()) / "linked-home";
    fs::create_directory_symlink(folderPath(), linked);
    auto opened = PersistentContainer::open(model, linked / "Tolvan.db");
    ASSERT_TRUE(opened) << opened.error().message;
    container = std::move(*opened);
    // The one item saved by SetUp shows that the link led to the existing store and not to a new
    // one.
    EXPECT_EQ(*view().count(FetchRequest("Item")), 1u);
    EXPECT_EQ(container->store().path(), fs::canonical(folderPath()) / "Tolvan.db");
}

TEST_F(DamagedStoreTest, StoreFileThatIsALinkIsRefused)
{
    fs::rename(storeFile(), folderPath() / "real.db");
    fs::create_symlink(folderPath() / "real.db", storeFile());
    auto refused = PersistentContainer::open(model, storeFile());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(hasCode(refused.error(), ObjectStoreErrorCode::Io));
    EXPECT_THAT(refused.error().message, testing::HasSubstr("symbolic link"));
    // The link itself must still be there: a refusal neither replaces it nor moves it aside.
    EXPECT_TRUE(fs::is_symlink(storeFile()));
}

} // namespace
