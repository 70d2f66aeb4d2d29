#include "TestModel.h"

#include "MainLoop.h"

#include <Platform/MigrationManager.h>
#include <Platform/ObjectStoreError.h>
#include <Platform/PersistentStore.h>

#include <QFile>

#include <gmock/gmock.h>

namespace {

using namespace Platform;
using namespace TestModel;

// Fills the new summary from the title, and at the end drops content
// records that belong to no item.
class SummaryPolicy final : public MigrationPolicy {
public:
    bool fail { false };

    Status createDestinationInstances(ManagedObject& source, const EntityMapping& mapping, MigrationManager& manager) override
    {
        if (fail)
            return Error { 7, "policy refused" };
        if (auto status = MigrationPolicy::createDestinationInstances(source, mapping, manager); !status)
            return status;
        auto made = manager.destinationInstances(mapping.name, { &source });
        if (made.empty())
            return Error { 8, "no destination object" };
        made.front()->setValue("summary", source.stringValue("title").value_or("").toUpper());
        return {};
    }
};

class OrphanPolicy final : public MigrationPolicy {
public:
    Status endRelationshipCreation(const EntityMapping& mapping, MigrationManager& manager) override
    {
        FetchRequest request(mapping.destinationEntity);
        request.predicate = Key("item").isNil();
        auto orphans = manager.destinationContext().fetch(request);
        if (!orphans)
            return orphans.error();
        for (ManagedObject* orphan : *orphans)
            manager.destinationContext().deleteObject(*orphan);
        return {};
    }
};

std::shared_ptr<const ManagedObjectModel> finalized(std::shared_ptr<ManagedObjectModel> model)
{
    EXPECT_TRUE(model->finalize());
    return model;
}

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
        content->setValue("bytes", QByteArray(200 * 1024, 'c'));
        item->setObject("content", content);
        view().insertNewObject("Content")->setValue("bytes", QByteArray("orphan"));
        insertItem(view(), "second", 2);
        ASSERT_TRUE(view().save());
        container.reset();
        Platform::drainMainQueue();

        v2 = finalized(makeModel(2));
        summaries = std::make_shared<SummaryPolicy>();
        step = MigrationStep { model, v2, {} };
        for (const char* entity : { "Item", "TextItem", "ImageItem", "Pinboard", "History", "Application" })
            step.mappings.push_back({ entity, entity, entity, nullptr });
        step.mappings[0].policy = summaries;
        step.mappings[1].policy = summaries;
        step.mappings.push_back({ "Content", "Content", "Content", std::make_shared<OrphanPolicy>() });
    }

    QByteArray storeBytes() const
    {
        QFile file(QString::fromStdString(storeFile().string()));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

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
    EXPECT_THAT(folderEntries(), testing::ElementsAre("Tolvan.db", "Tolvan.db-external", "Tolvan.db-shm", "Tolvan.db-wal"));

    container.reset();
    Platform::drainMainQueue();
    ASSERT_TRUE(PersistentContainer::open(v2, storeFile())) << "opens again without migrating";
}

TEST_F(MigrationManagerTest, FailedStepLeavesTheOldFileUntouched)
{
    const QByteArray before = storeBytes();
    const auto entriesBefore = folderEntries();
    summaries->fail = true;
    auto refused = PersistentContainer::open(v2, storeFile(), { step });
    ASSERT_FALSE(refused);
    EXPECT_TRUE(hasCode(refused.error(), ObjectStoreErrorCode::Migration));
    EXPECT_THAT(refused.error().message, testing::HasSubstr("policy refused"));
    EXPECT_EQ(storeBytes(), before);
    EXPECT_EQ(folderEntries(), entriesBefore);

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
    strict->addEntity("Item").addAttribute({ .name = "title", .type = AttributeType::String, .isOptional = false, .defaultValue = Value() });
    auto strictModel = finalized(strict);
    MigrationStep strictStep { model, strictModel, { { "Item", "Item", "Item", nullptr }, { "TextItem", "TextItem", "Item", nullptr } } };
    // The text item goes through a policy that leaves its title out.
    struct DropTitle final : MigrationPolicy {
        Status createDestinationInstances(ManagedObject& source, const EntityMapping& mapping, MigrationManager& manager) override
        {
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
    MigrationStep second { v2, v3, {} };
    auto opened = PersistentContainer::open(v3, storeFile(), { second, step });
    ASSERT_TRUE(opened) << opened.error().message;
    container = std::move(*opened);
    EXPECT_EQ(*view().count(FetchRequest("Item")), 2u);
    FetchRequest request("Item");
    request.predicate = Key("summary") == Value("SECOND");
    EXPECT_EQ(*view().count(request), 1u);
}

} // namespace
