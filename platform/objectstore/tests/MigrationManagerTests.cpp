/*
 * Migrates stores from one model version to the next and checks that each attempt ends with a
 * complete new store or with the old one as it was. The main fixture writes an old store, closes
 * it and prepares a step with one mapping per entity; each test then alters the step or the file
 * and opens the store with the newer model, which is what starts the migration. Results are read
 * through the new container and, where the object layer would hide the stored form, with raw SQL.
 * A second fixture repeats the migration on a small disk filled to different levels.
 */
#include "TestModel.h"

#include "MainLoop.h"

#include <Platform/MigrationManager.h>
#include <Platform/ObjectStoreError.h>
#include <Platform/PersistentStore.h>

#include <QFile>

#include <gmock/gmock.h>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

using namespace Platform;
using namespace TestModel;

// Fills the new summary from the title, and at the end drops content
// records that belong to no item.
class SummaryPolicy final : public MigrationPolicy {
public:
    // Set by a test to make the policy refuse the first object it is given.
    bool fail { false };

    Status createDestinationInstances(ManagedObject& source, const EntityMapping& mapping, MigrationManager& manager) override
    {
        if (fail)
            return Error { ObjectStoreErrorCode::Migration, "policy refused" };
        // The base class makes the copy and associates it with its source, so it has to run first;
        // the lookup below finds the new object through that association.
        TOLVAN_TRY(MigrationPolicy::createDestinationInstances(source, mapping, manager));
        auto made = manager.destinationInstances(mapping.name, { &source });
        if (made.empty())
            return Error { ObjectStoreErrorCode::Migration, "no destination object" };
        // An item without a title gets an empty summary. "first" gives "FIRST", which is how the
        // tests recognise that the policy ran.
        made.front()->setValue("summary", source.stringValue("title").value_or("").toUpper());
        return {};
    }
};

class OrphanPolicy final : public MigrationPolicy {
public:
    // Waits for the end of the relationship phase. Any earlier, content that does have an item
    // might not be linked yet and would be deleted as an orphan.
    Status endRelationshipCreation(const EntityMapping& mapping, MigrationManager& manager) override
    {
        FetchRequest request(mapping.destinationEntity);
        request.predicate = Key("item").isNil();
        auto orphans = manager.destinationContext().fetch(request);
        TOLVAN_TRY(orphans);
        for (ManagedObject* orphan : *orphans)
            manager.destinationContext().deleteObject(*orphan);
        return {};
    }
};

// Runs one statement on a store file outside the object store and answers
// the first column of its first row ("" when none), as SQLite sees it.
QByteArray rawQuery(const std::filesystem::path& file, const std::string& sql)
{
    sqlite3* handle = nullptr;
    // Opened without the create flag, so a wrong path is an error and does not leave an empty
    // database behind.
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    QByteArray result;
    // One step is enough: an UPDATE is carried out by its first step, and of a query just the
    // first row is wanted.
    const int status = sqlite3_step(statement);
    EXPECT_TRUE(status == SQLITE_ROW || status == SQLITE_DONE) << sqlite3_errmsg(handle);
    // The bytes are copied before the statement is finalized, as SQLite's pointer dies with it. A
    // number comes back as its text, which is why a count is compared with "1".
    if (status == SQLITE_ROW)
        result = QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, 0)), sqlite3_column_bytes(statement, 0));
    // The statement goes first, because SQLite refuses to close a connection that still has one.
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return result;
}

// Finalizes while the model may still be changed, then returns it as const, the form in which
// containers and steps take it.
std::shared_ptr<const ManagedObjectModel> finalized(std::shared_ptr<ManagedObjectModel> model)
{
    EXPECT_TRUE(model->finalize());
    return model;
}

// The old store holds a text item linked to a pinboard, an application and a large content, a
// plain second item, and one content record without an item. Between them they cover inheritance,
// both kinds of relationship, external bytes and the orphan clean-up.
class MigrationManagerTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ManagedObject* item = insertItem(view(), "first", 1, "TextItem");
        item->setValue("preview", Value::transformed(RichText { "rich", true }));
        ManagedObject* pinboard = view().insertNewObject("Pinboard");
        pinboard->setValue("identifier", "p");
        item->addObject("lists", *pinboard);
        ManagedObject* application = view().insertNewObject("Application");
        application->setValue("bundleIdentifier", "org.app");
        item->setObject("application", application);
        ManagedObject* content = view().insertNewObject("Content");
        // 200 KiB is large enough to be stored in a file of its own, while the six bytes of the
        // orphan below stay in the database.
        content->setValue("bytes", QByteArray(200 * 1024, 'c'));
        item->setObject("content", content);
        view().insertNewObject("Content")->setValue("bytes", QByteArray("orphan"));
        insertItem(view(), "second", 2);
        ASSERT_TRUE(view().save());
        // The old store has to be closed before a test opens it with another model; draining the
        // queue then lets work that was still waiting there finish.
        container.reset();
        Platform::drainMainQueue();

        v2 = finalized(makeModel(2));
        summaries = std::make_shared<SummaryPolicy>();
        step = MigrationStep { model, v2, {} };
        // The same entity stands on both sides of each mapping, and without a policy the objects
        // are simply copied. The order matters, because policies are put in by position: 0 is Item
        // and 1 is TextItem.
        for (const char* entity : { "Item", "TextItem", "ImageItem", "Pinboard", "History", "Application" })
            step.mappings.push_back({ entity, entity, entity, nullptr });
        step.mappings[0].policy = summaries;
        // TextItem has its own mapping, so it needs the policy as well; the one on Item does not
        // reach it.
        step.mappings[1].policy = summaries;
        step.mappings.push_back({ "Content", "Content", "Content", std::make_shared<OrphanPolicy>() });
    }

    QByteArray storeBytes() const
    {
        QFile file(QString::fromStdString(storeFile().string()));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Sorted, since a directory is listed in no particular order and the lists are compared name
    // by name.
    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(storeFile().parent_path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::shared_ptr<const ManagedObjectModel> v2;
    std::shared_ptr<SummaryPolicy> summaries;
    MigrationStep step;
};

TEST_F(MigrationManagerTest, OlderStoreIsMigratedOnOpening)
{
    auto opened = PersistentContainer::open(v2, storeFile(), { step });
    ASSERT_TRUE(opened) << opened.error().message;
    container = std::move(*opened);

    FetchRequest request("Item");
    request.sortDescriptors = { { "timestamp", SortOrder::Ascending } };
    auto items = view().fetch(request);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    ManagedObject* first = items->at(0);
    // The subentity must survive, and not be flattened into a plain Item along the way.
    EXPECT_EQ(first->entity().name(), "TextItem");
    EXPECT_EQ(first->stringValue("summary"), "FIRST");
    EXPECT_EQ(first->transformedValue<RichText>("preview"), (RichText { "rich", true }));
    EXPECT_EQ(first->dateValue("timestamp"), at(1));
    ASSERT_EQ(first->objects("lists").size(), 1u);
    EXPECT_EQ(first->objects("lists").front()->stringValue("identifier"), "p");
    ASSERT_NE(first->object("application"), nullptr);
    EXPECT_EQ(first->object("application")->stringValue("bundleIdentifier"), "org.app");
    ASSERT_NE(first->object("content"), nullptr);
    EXPECT_EQ(first->object("content")->bytesValue("bytes"), QByteArray(200 * 1024, 'c'));
    EXPECT_EQ(*view().count(FetchRequest("Content")), 1u) << "the orphan is gone";
    EXPECT_EQ(items->at(1)->stringValue("summary"), "SECOND");
    // The log and shared-memory files belong to the open store. Beyond these five names nothing
    // may remain, in particular no working file of the migration.
    EXPECT_THAT(folderEntries(),
        testing::ElementsAre("Tolvan.db", "Tolvan.db-external", "Tolvan.db-shm", "Tolvan.db-wal", "Tolvan.db.lock"));

    container.reset();
    Platform::drainMainQueue();
    // No steps are given this time, so opening can succeed only if the file is already marked with
    // the new version.
    ASSERT_TRUE(PersistentContainer::open(v2, storeFile())) << "opens again without migrating";
}

TEST_F(MigrationManagerTest, FailedStepLeavesTheOldFileUntouched)
{
    // The whole file is kept in memory, so that even a change to a single header byte would be
    // noticed.
    const QByteArray before = storeBytes();
    const auto entriesBefore = folderEntries();
    summaries->fail = true;
    auto refused = PersistentContainer::open(v2, storeFile(), { step });
    ASSERT_FALSE(refused);
    EXPECT_TRUE(hasCode(refused.error(), ObjectStoreErrorCode::Migration));
    EXPECT_THAT(refused.error().message, testing::HasSubstr("policy refused"));
    EXPECT_EQ(storeBytes(), before);
    EXPECT_EQ(folderEntries(), entriesBefore);

    // Equal bytes are not the whole proof; the store must also open with the old model and still
    // have both items.
    auto reopened = PersistentContainer::open(model, storeFile());
    ASSERT_TRUE(reopened) << "the old model still opens it";
    container = std::move(*reopened);
    EXPECT_EQ(*view().count(FetchRequest("Item")), 2u);
}

TEST_F(MigrationManagerTest, FailedSaveOfTheNewStoreLeavesTheOldFileUntouched)
{
    const QByteArray before = storeBytes();
    // Version 2 requires a value the old store never had.
    auto strict = std::make_shared<ManagedObjectModel>(2);
    // Title is required and has no default, so an object that was given none cannot be saved.
    // Nothing fails until then, which puts the failure at the save of the new store and not in a
    // policy.
    strict->addEntity("Item").addAttribute({ .name = "title", .type = AttributeType::String, .isOptional = false, .defaultValue = Value() });
    auto strictModel = finalized(strict);
    // The new model has no TextItem, so text items are mapped onto Item as well.
    MigrationStep strictStep { model, strictModel, { { "Item", "Item", "Item", nullptr }, { "TextItem", "TextItem", "Item", nullptr } } };
    // The text item goes through a policy that leaves its title out.
    struct DropTitle final : MigrationPolicy {
        Status createDestinationInstances(ManagedObject& source, const EntityMapping& mapping, MigrationManager& manager) override
        {
            // Makes and associates the object but copies no value, which leaves the required title
            // missing.
            ManagedObject* made = manager.destinationContext().insertNewObject(mapping.destinationEntity);
            manager.associate(source, *made, mapping);
            return {};
        }
    };
    strictStep.mappings[1].policy = std::make_shared<DropTitle>();
    auto refused = PersistentContainer::open(strictModel, storeFile(), { strictStep });
    ASSERT_FALSE(refused);
    EXPECT_TRUE(hasCode(refused.error(), ObjectStoreErrorCode::Migration));
    EXPECT_THAT(refused.error().message, testing::HasSubstr("required"));
    EXPECT_EQ(storeBytes(), before);
}

TEST_F(MigrationManagerTest, StepsRunOneVersionAtATime)
{
    auto v3 = finalized(makeModel(3));
    // No mappings are given, and the items still have to arrive in version 3: entities of the same
    // name are then matched by themselves.
    MigrationStep second { v2, v3, {} };
    // Handed over newest first on purpose. The steps must be put in order by their versions, 1 to
    // 2 and then 2 to 3.
    auto opened = PersistentContainer::open(v3, storeFile(), { second, step });
    ASSERT_TRUE(opened) << opened.error().message;
    container = std::move(*opened);
    EXPECT_EQ(*view().count(FetchRequest("Item")), 2u);
    FetchRequest request("Item");
    request.predicate = Key("summary") == Value("SECOND");
    // Summaries are made in the first step alone, so finding one in version 3 shows that both
    // steps ran, in the right order.
    EXPECT_EQ(*view().count(request), 1u);
}

// A value the old model's codec cannot read is carried into the new store
// as it was, not turned into nothing.
TEST_F(MigrationManagerTest, UndecodableValueIsCarriedAsItIs)
{
    // Swaps the stored preview for bytes that the codec cannot decode. This goes through SQL
    // because the object layer would refuse to write them.
    rawQuery(storeFile(), "UPDATE Item SET TextItem_preview = X'58676172626167' WHERE title = 'first'");
    auto opened = PersistentContainer::open(v2, storeFile(), { step });
    ASSERT_TRUE(opened) << opened.error().message;
    container = std::move(*opened);
    // Asked with SQL as well: read through the object, the value would not decode, and its bytes
    // could not be compared.
    EXPECT_EQ(rawQuery(storeFile(), "SELECT TextItem_preview FROM Item WHERE title = 'first'"), QByteArray("Xgarbag"));
    FetchRequest request("Item");
    // The unreadable preview must not keep the rest of the object from being migrated; its summary
    // was still made from the title.
    request.predicate = Key("summary") == Value("FIRST");
    EXPECT_EQ(*view().count(request), 1u);
}

// A step whose policy would drop an unreadable value fails instead, and the
// old store stays as it was.
TEST_F(MigrationManagerTest, StepThatWouldDropAnUndecodableValueFails)
{
    rawQuery(storeFile(), "UPDATE Item SET TextItem_preview = X'58676172626167' WHERE title = 'first'");
    const QByteArray before = storeBytes();
    struct WithoutPreview final : MigrationPolicy {
        Status createDestinationInstances(ManagedObject& source, const EntityMapping& mapping, MigrationManager& manager) override
        {
            ManagedObject* made = manager.destinationContext().insertNewObject(mapping.destinationEntity);
            made->setValue("title", source.value("title"));
            // Asks for the decoded preview and, when there is none, writes null. For the damaged
            // value that would mean losing the stored bytes without notice.
            made->setValue("preview", source.transformedValue<RichText>("preview")
                    ? source.value("preview") : Value());
            manager.associate(source, *made, mapping);
            return {};
        }
    };
    step.mappings[1].policy = std::make_shared<WithoutPreview>();
    auto refused = PersistentContainer::open(v2, storeFile(), { step });
    ASSERT_FALSE(refused);
    EXPECT_TRUE(hasCode(refused.error(), ObjectStoreErrorCode::Migration));
    // The message gives the number of values at risk: one preview was damaged, so it says 1.
    EXPECT_THAT(refused.error().message, testing::HasSubstr("1 stored values could not be read"));
    EXPECT_EQ(storeBytes(), before);
}

// External content reaches the new store by reference: its file is neither
// rewritten nor, when it no longer matches its hash, dropped and deleted.
TEST_F(MigrationManagerTest, ExternalContentIsCarriedByReference)
{
    const auto external = storeFile().string() + "-external";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(external)) {
        // Content files are named after their hash, 64 characters long; other entries are left
        // aside. One file is expected, since just the 200 KiB content is stored externally.
        if (entry.path().filename().string().size() == 64)
            files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 1u);
    struct stat before { };
    // The inode number is noted before the migration, to tell later whether the same file is still
    // in place or a rewritten one took its name.
    ASSERT_EQ(::stat(files[0].c_str(), &before), 0);
    {
        // Damaged in place: the bytes can no longer be read back.
        QFile file(QString::fromStdString(files[0].string()));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Overwrites six bytes in the middle, so the length stays the same but the content no
        // longer matches the hash in its name. The inner block closes the file, which gets the
        // damage onto disk before the migration starts.
        file.seek(10);
        file.write("damage");
    }
    auto opened = PersistentContainer::open(v2, storeFile(), { step });
    ASSERT_TRUE(opened) << opened.error().message;
    container = std::move(*opened);
    struct stat after { };
    ASSERT_EQ(::stat(files[0].c_str(), &after), 0) << "the file of a still referenced hash stays";
    EXPECT_EQ(after.st_ino, before.st_ino) << "carried, not written again";
    // A row that refers to an external file holds the file's name as text, while bytes kept in the
    // row would be a blob. The type check thus makes sure that the reference itself was carried
    // over.
    EXPECT_EQ(rawQuery(storeFile(), "SELECT bytes FROM Content WHERE bytes IS NOT NULL AND typeof(bytes) = 'text'"),
        QByteArray::fromStdString(files[0].filename().string()));
    // One content record refers to the file, so its count must be 1. With a lower count the file
    // could be taken for unused and removed.
    EXPECT_EQ(rawQuery(storeFile(), "SELECT refs FROM _external"), "1");
    // Closed and opened once more, because the clean-up of unused files must also see that this
    // one is still needed.
    container.reset();
    Platform::drainMainQueue();
    auto reopened = PersistentContainer::open(v2, storeFile());
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(std::filesystem::exists(files[0])) << "the clean-up keeps it too";
}

// A migration on a nearly full disk either completes with every object or
// fails with the old store intact: never a new store missing what its
// write-ahead log held. The store lives on a small tmpfs that a filler file
// fills to several levels.
class DiskFullMigrationTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        mountPoint = std::filesystem::path(scratch.path().toStdString()) / "disk";
        std::filesystem::create_directory(mountPoint);
        // Mounting needs rights that an ordinary user lacks, so the test is skipped then and not
        // failed. The mounted flag is still false at that point, and TearDown leaves the folder
        // alone.
        if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=3m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "); the disk-full cases need one";
        mounted = true;
        auto v1 = makeModel(1);
        ASSERT_TRUE(v1->finalize());
        oldModel = v1;
        auto v2 = makeModel(2);
        ASSERT_TRUE(v2->finalize());
        newModel = v2;
        // The template store, outside the tmpfs.
        template_ = std::filesystem::path(scratch.path().toStdString()) / "template" / "Tolvan.db";
        // Built where there is room, so that the filler affects just the migration; each round
        // starts from a copy of it.
        auto opened = PersistentContainer::open(oldModel, template_);
        ASSERT_TRUE(opened) << opened.error().message;
        ManagedObjectContext& view = (*opened)->viewContext();
        for (int index = 0; index < kItems; ++index) {
            ManagedObject* item = view.insertNewObject("Item");
            // 300 titles of 2000 letters make about 600 KB of text, enough for the store to
            // outgrow small amounts of free space. The letter repeats after 26 items, and the
            // number at the end keeps the titles apart.
            item->setValue("title", QString(2000, QChar(u'a' + index % 26)) + QString::number(index));
        }
        ASSERT_TRUE(view.save());
        // Each round copies the .db file alone. Closing the store first makes SQLite move its
        // write-ahead log into that file; otherwise the copy could lack the items.
        opened->reset();
        Platform::drainMainQueue();
    }

    void TearDown() override
    {
        Platform::drainMainQueue();
        // Detaching works even if a file on the disk is still open. It has to happen before the
        // temporary folder that holds the mount point is removed.
        if (mounted)
            ::umount2(mountPoint.c_str(), MNT_DETACH);
    }

    std::uint64_t freeBytes() const
    {
        struct statvfs info { };
        EXPECT_EQ(::statvfs(mountPoint.c_str(), &info), 0);
        // Available blocks are counted in units of the fragment size, so the two are multiplied to
        // get bytes.
        return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    }

    // Leaves about `left` bytes free on the tmpfs.
    void fillLeaving(std::uint64_t left)
    {
        // When less than the wanted amount is free already, the size becomes 0; the plain unsigned
        // difference would wrap to a huge number.
        const std::uint64_t free = freeBytes();
        const std::uint64_t size = free > left ? free - left : 0;
        const int descriptor = ::open((mountPoint / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(descriptor, 0);
        const std::string block(64 * 1024, '\0');
        std::uint64_t written = 0;
        // Writes in pieces of at most 64 KiB: a filler of 150 KiB takes 64, 64 and 22.
        while (written < size) {
            const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - written));
            const ssize_t count = ::write(descriptor, block.data(), chunk);
            // A full disk ends the filling early, and so does a write error.
            if (count <= 0)
                break;
            written += static_cast<std::uint64_t>(count);
        }
        ::close(descriptor);
    }

    static constexpr int kItems = 300;
    QTemporaryDir scratch;
    std::filesystem::path mountPoint;
    std::filesystem::path template_;
    bool mounted { false };
    std::shared_ptr<const ManagedObjectModel> oldModel;
    std::shared_ptr<const ManagedObjectModel> newModel;
};

TEST_F(DiskFullMigrationTest, EndsWithTheWholeNewStoreOrTheUntouchedOldOne)
{
    // In a folder of its own, so that a round can clear the store together with its side files.
    const std::filesystem::path store = mountPoint / "Store" / "Tolvan.db";
    const auto storeSize = std::filesystem::file_size(template_);
    int migrated = 0;
    int refused = 0;
    // Goes from no free space to three times the store's size in steps of a sixth, 19 levels in
    // all, so that space runs out at different stages of the migration.
    for (std::uint64_t left = 0; left <= 3 * storeSize; left += storeSize / 6) {
        SCOPED_TRACE("free bytes " + std::to_string(left));
        // The last round's store and filler go first, since fillLeaving() works from what is free
        // at the moment it is called.
        std::filesystem::remove_all(mountPoint / "Store");
        std::filesystem::remove(mountPoint / "filler");
        std::filesystem::create_directories(store.parent_path());
        std::filesystem::copy_file(template_, store);
        QFile original(QString::fromStdString(store.string()));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray before = original.readAll();
        original.close();
        // Filled after the copy is in place, so what is left is the room that the migration itself
        // gets.
        fillLeaving(left);

        auto opened = PersistentContainer::open(newModel, store, { MigrationStep { oldModel, newModel, {} } });
        if (opened) {
            ++migrated;
            // Counted here through the container and below with SQL once it is closed; the second
            // count would reveal items that had been in the write-ahead log and never reached the
            // file.
            EXPECT_EQ(*(*opened)->viewContext().count(FetchRequest("Item")), static_cast<std::size_t>(kItems));
            opened->reset();
            Platform::drainMainQueue();
            // Makes room again, so that the raw queries do not fail for lack of space and blame
            // the store.
            std::filesystem::remove(mountPoint / "filler");
            EXPECT_EQ(rawQuery(store, "PRAGMA integrity_check"), "ok");
            EXPECT_EQ(rawQuery(store, "SELECT count(*) FROM Item"), QByteArray::number(kItems));
            continue;
        }
        ++refused;
        Platform::drainMainQueue();
        RecordProperty("refusal", opened.error().message);
        // Compared before the old model opens the file, because opening it may write to it.
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(original.readAll(), before) << "the old store must stay as it was";
        original.close();
        // A refused migration must also clear away its partly written new store, or it would go on
        // filling a disk that is already full.
        for (const auto& entry : std::filesystem::directory_iterator(store.parent_path()))
            EXPECT_EQ(entry.path().filename().string().find(".migration-"), std::string::npos) << entry.path();
        // Opening the old store needs some space for SQLite's side files, so the filler goes
        // first. The full count then shows that the user's data can still be reached.
        std::filesystem::remove(mountPoint / "filler");
        auto old = PersistentContainer::open(oldModel, store);
        ASSERT_TRUE(old) << old.error().message;
        EXPECT_EQ(*(*old)->viewContext().count(FetchRequest("Item")), static_cast<std::size_t>(kItems));
        old->reset();
        Platform::drainMainQueue();
    }
    // Both outcomes must have occurred. If each level had ended the same way, the range would have
    // missed the point where space runs out, and half of the promise would be untested.
    EXPECT_GT(migrated, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
