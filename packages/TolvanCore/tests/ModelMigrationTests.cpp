#include "fixtures/MigrationFixtures.h"

#include "Migration/V4ImageSnippetMigrationPolicy.h"

#include <TolvanCore/ColorPacking.h>
#include <TolvanCore/ModelMigration.h>
#include <TolvanCore/PasteboardItem.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanCore/TolvanModel.h>

#include <Platform/FetchRequest.h>
#include <Platform/ImageCodec.h>
#include <Platform/ManagedObject.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/ObjectStoreError.h>
#include <Platform/PersistentContainer.h>
#include <Platform/Predicate.h>

#include "CapturingLogSink.h"
#include "MainLoop.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <gmock/gmock.h>

#include <sqlite3.h>

#include <set>

namespace TolvanCore {
namespace {

using namespace MigrationFixtures;
using Platform::FetchRequest;
using Platform::ManagedObject;
using testing::HasSubstr;
using testing::UnorderedElementsAre;

constexpr char kOrphanFileReference[] = "Detected orphan FileReference, skipping";
constexpr char kOrphanSnippetData[] = "Detected orphan SnippetData, skipping";

std::set<qint64> packedPalette()
{
    std::set<qint64> values;
    for (const QColor& color : Pinboard::palette())
        values.insert(static_cast<qint64>(argbValue(color)));
    return values;
}

QSize decodedSize(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return {};
    auto image = Platform::decodeImage(*bytes);
    return image ? image->size() : QSize();
}

// A store file of an older version in a folder of its own, and the store it
// becomes once opened with the current model.
class ModelMigrationTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    void TearDown() override
    {
        container.reset();
        Platform::drainMainQueue();
    }

    std::filesystem::path storeFile() const { return std::filesystem::path(folder.path().toStdString()) / "Tolvan.db"; }

    // Opens the store with the current model and the real steps.
    Platform::Status upgrade()
    {
        auto model = makeTolvanModel();
        return upgrade(tolvanMigrationSteps(model), model);
    }

    Platform::Status upgrade(const std::vector<Platform::MigrationStep>& steps,
        std::shared_ptr<const Platform::ManagedObjectModel> model)
    {
        auto opened = Platform::PersistentContainer::open(std::move(model), storeFile(), steps);
        TOLVAN_TRY(opened);
        container = std::move(*opened);
        return {};
    }

    Platform::ManagedObjectContext& view() { return container->viewContext(); }

    std::vector<ManagedObject*> all(const char* entity)
    {
        auto objects = view().fetch(FetchRequest(entity));
        EXPECT_TRUE(objects) << objects.error().message;
        return objects.valueOr({});
    }

    ManagedObject* one(const char* entity, const char* key, Platform::Value value)
    {
        FetchRequest request(entity);
        request.predicate = Platform::Key(key) == value;
        auto found = view().fetch(request);
        EXPECT_TRUE(found && found->size() == 1) << entity << " with " << key;
        return found && found->size() == 1 ? found->front() : nullptr;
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
        // The lock file that holding the store makes is no change to it.
        for (const auto& entry : std::filesystem::directory_iterator(storeFile().parent_path())) {
            if (entry.path().filename() != "Tolvan.db.lock")
                names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    QTemporaryDir folder;
    std::unique_ptr<Platform::PersistentContainer> container;
};

// Runs one statement on the store file outside the object store; answers
// the first column of the first row.
QByteArray rawQuery(const std::filesystem::path& file, const std::string& sql)
{
    sqlite3* handle = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    QByteArray result;
    if (sqlite3_step(statement) == SQLITE_ROW)
        result = QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, 0)), sqlite3_column_bytes(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return result;
}

struct FixtureCase {
    const char* name;
    int version;
    // Icons became data in version 2; the fallback icon belongs to that step.
    bool iconsWereArchived;
    // Version 2 to 3 drops orphans with a warning each.
    bool warnsOfOrphans;
};

const FixtureCase kFixtureCases[] = {
    { "v1", 1, true, true },
    { "v2", 2, false, true },
    { "v3", 3, false, false },
    { "v4", 4, false, false },
    { "v5", 5, false, false },
    { "v6", 6, false, false },
};

void PrintTo(const FixtureCase& fixture, std::ostream* out) { *out << fixture.name; }

class FixtureUpgradeTest : public ModelMigrationTest, public testing::WithParamInterface<FixtureCase> { };

TEST_P(FixtureUpgradeTest, UpgradesToTheCurrentModelWithItsData)
{
    const FixtureCase& fixture = GetParam();
    ASSERT_TRUE(restoreFixture(fixture.version, storeFile()));
    Platform::CapturingLogSink log;
    auto upgraded = upgrade();
    ASSERT_TRUE(upgraded) << upgraded.error().message;

    // Items, each with its own content record; the orphaned record is gone.
    std::vector<std::string> kinds;
    for (ManagedObject* item : all("Snippet"))
        kinds.push_back(item->entity().name());
    EXPECT_THAT(kinds, UnorderedElementsAre("TextSnippet", "ColorSnippet", "ImageSnippet", "FileSnippet", "LinkSnippet"));
    const auto records = all("SnippetData");
    EXPECT_EQ(records.size(), 5u);
    for (ManagedObject* record : records)
        EXPECT_NE(record->object("snippet"), nullptr);

    ManagedObject* text = one("TextSnippet", "title", "Greeting");
    ASSERT_NE(text, nullptr);
    auto content = PasteboardItem::unarchiveList(text->object("data")->bytesValue("pasteboardItems").value_or(QByteArray()));
    ASSERT_EQ(content.size(), 1u);
    EXPECT_EQ(content[0].string(), kItemText);
    EXPECT_EQ(text->integerValue("textLength"), 12);
    ASSERT_NE(dynamic_cast<TextSnippet*>(text), nullptr);
    EXPECT_EQ(dynamic_cast<TextSnippet*>(text)->preview(), Platform::AttributedString(QString::fromUtf8(kItemText)))
        << "read from the content";
    EXPECT_EQ(text->stringValue("checksum"), kItemText);
    ASSERT_NE(text->object("sourceApplication"), nullptr);
    EXPECT_EQ(text->object("sourceApplication")->stringValue("bundleIdentifier"), kEditorBundle);
    ASSERT_NE(text->object("device"), nullptr);
    EXPECT_EQ(text->object("device")->stringValue("identifier"), "device-1");

    // Lists: the history with its fixed identity, the pinboards with packed colours.
    const auto histories = all("PasteboardHistory");
    ASSERT_EQ(histories.size(), 1u);
    EXPECT_EQ(histories[0]->stringValue("identifier"), "sharedPasteboardHistory");
    EXPECT_EQ(histories[0]->stringValue("name"), "Clipboard");
    EXPECT_EQ(histories[0]->integerValue("capacity"), 30);
    EXPECT_EQ(histories[0]->objects("snippets").size(), 5u);
    ManagedObject* work = one("Pinboard", "name", kWorkPinboard);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->integerValue("color"), 0xFFFF625C);
    std::vector<std::string> onWork;
    for (ManagedObject* item : work->objects("snippets"))
        onWork.push_back(item->entity().name());
    EXPECT_THAT(onWork, UnorderedElementsAre("TextSnippet", "LinkSnippet"));
    ManagedObject* ideas = one("Pinboard", "name", kIdeasPinboard);
    ASSERT_NE(ideas, nullptr);
    EXPECT_TRUE(packedPalette().contains(ideas->integerValue("color").value_or(-1)));

    // Applications: icons as PNG data, colours packed or from the palette.
    ManagedObject* editor = one("Application", "bundleIdentifier", kEditorBundle);
    ManagedObject* plain = one("Application", "bundleIdentifier", kPlainBundle);
    ManagedObject* broken = one("Application", "bundleIdentifier", kBrokenBundle);
    ASSERT_TRUE(editor && plain && broken);
    EXPECT_EQ(editor->stringValue("name"), "Editor");
    EXPECT_EQ(editor->integerValue("color"), 0xFF336699);
    ASSERT_EQ(decodedSize(editor->bytesValue("icon")), QSize(2, 2));
    EXPECT_EQ(Platform::decodeImage(*editor->bytesValue("icon"))->pixelColor(0, 0), QColor(Qt::red));
    for (ManagedObject* fallback : { plain, broken })
        EXPECT_TRUE(packedPalette().contains(fallback->integerValue("color").value_or(-1)));
    if (fixture.iconsWereArchived) {
        EXPECT_EQ(decodedSize(plain->bytesValue("icon")), QSize(1, 1));
        EXPECT_EQ(decodedSize(broken->bytesValue("icon")), QSize(1, 1));
    } else {
        EXPECT_EQ(plain->bytesValue("icon"), std::nullopt);
        EXPECT_EQ(broken->bytesValue("icon"), QByteArray("not an image")) << "data is carried as it is";
    }

    ManagedObject* color = all("ColorSnippet").at(0);
    EXPECT_EQ(color->integerValue("color"), 0x7FFF0000) << "red at half opacity";
    ManagedObject* image = all("ImageSnippet").at(0);
    EXPECT_EQ(image->bytesValue("preview"), imagePreview());
    EXPECT_EQ(image->stringValue("imageSize"), "{2, 2}");
    ManagedObject* file = all("FileSnippet").at(0);
    EXPECT_EQ(file->stringValue("path"), kFilePath);
    EXPECT_EQ(file->integerValue("numberOfFiles"), 1);
    EXPECT_EQ(file->integerValue("totalSize"), 2048);
    auto files = PasteboardItem::unarchiveList(file->object("data")->bytesValue("pasteboardItems").value_or(QByteArray()));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].fileURL(), QUrl::fromLocalFile(kFilePath)) << "the files live on in the content";
    ManagedObject* link = all("LinkSnippet").at(0);
    EXPECT_EQ(link->urlValue("url"), QUrl(kLinkAddress));
    EXPECT_EQ(link->stringValue("urlName"), "Example");
    EXPECT_EQ(all("Device").size(), 1u);

    // Every item is named by its kind and content, as sync names its record.
    std::set<QString> digests;
    for (ManagedObject* item : all("Snippet")) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(QByteArray::fromStdString(item->entity().name()) + '\0');
        hash.addData(item->object("data")->bytesValue("pasteboardItems").value_or(QByteArray()));
        EXPECT_EQ(item->stringValue("contentDigest"), QString::fromLatin1(hash.result().toHex())) << item->entity().name();
        digests.insert(item->stringValue("contentDigest").value_or(QString()));
    }
    EXPECT_EQ(digests.size(), 5u);
    EXPECT_TRUE(all("PendingReference").empty());

    EXPECT_EQ(log.contains(kOrphanFileReference), fixture.warnsOfOrphans);
    EXPECT_EQ(log.contains(kOrphanSnippetData), fixture.warnsOfOrphans);

    container.reset();
    Platform::drainMainQueue();
    // The values sit in their shorter column forms: digests as the bytes
    // they spell, the one-type text archive as its type's number and bytes.
    EXPECT_EQ(rawQuery(storeFile(), "SELECT group_concat(DISTINCT typeof(contentDigest) || length(contentDigest)) FROM Snippet"),
        "blob32");
    EXPECT_EQ(rawQuery(storeFile(), "SELECT d.pasteboardItems FROM SnippetData d JOIN Snippet s ON s.data = d._pk "
                                    "WHERE s.title = 'Greeting'"),
        QByteArray("\x01\x00\x4C", 3) + kItemText);
    EXPECT_TRUE(Platform::PersistentContainer::open(makeTolvanModel(), storeFile())) << "the file is a current store now";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureUpgradeTest, testing::ValuesIn(kFixtureCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ModelMigrationTest, OrphansOfVersionTwoAreDroppedWithOneWarningEach)
{
    ASSERT_TRUE(restoreFixture(2, storeFile()));
    Platform::CapturingLogSink log;
    ASSERT_TRUE(upgrade());
    std::vector<std::string> warnings;
    for (const auto& entry : log.entries()) {
        if (entry.message.starts_with("Detected orphan"))
            warnings.push_back(entry.category + ": " + entry.message);
    }
    EXPECT_THAT(warnings, UnorderedElementsAre(std::string("V3FileReferenceMigrationPolicy: ") + kOrphanFileReference,
                              std::string("V3SnippetDataMigrationPolicy: ") + kOrphanSnippetData));
}

// A valid PNG of `width` by `height` padded to exactly `size` bytes (image
// readers stop at the image's end).
QByteArray paddedImage(int width, int height, qsizetype size)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(10, 120, 200));
    QByteArray bytes = Platform::encodePng(image).valueOr(QByteArray());
    EXPECT_LE(bytes.size(), size);
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

enum class PreviewOutcome { Kept, Redrawn, Cleared };

struct PreviewCase {
    const char* name;
    QByteArray preview;
    PreviewOutcome outcome;
    QSize size; // of the stored preview afterwards
};

TEST_F(ModelMigrationTest, LargePreviewsAreRedrawnSmallerAndUnreadableOnesCleared)
{
    constexpr qsizetype large = V4ImageSnippetMigrationPolicy::kLargePreviewBytes;
    const std::vector<PreviewCase> cases {
        { "just_under", paddedImage(600, 500, large - 1), PreviewOutcome::Kept, QSize(600, 500) },
        { "at_the_limit", paddedImage(600, 500, large), PreviewOutcome::Redrawn, QSize(276, 230) },
        { "small_image_not_enlarged", paddedImage(100, 50, large + 10), PreviewOutcome::Redrawn, QSize(100, 50) },
        { "not_an_image", QByteArray(large, 'x'), PreviewOutcome::Cleared, QSize() },
    };
    ASSERT_TRUE(restoreFixture(3, storeFile()));
    {
        auto opened = Platform::PersistentContainer::open(legacyTolvanModel(3), storeFile());
        ASSERT_TRUE(opened);
        for (const PreviewCase& row : cases) {
            ManagedObject* item = (*opened)->viewContext().insertNewObject("ImageSnippet");
            item->setValue("title", row.name);
            item->setValue("preview", row.preview);
        }
        ASSERT_TRUE((*opened)->viewContext().save());
        opened->reset();
        Platform::drainMainQueue();
    }

    Platform::CapturingLogSink log;
    auto upgraded = upgrade();
    ASSERT_TRUE(upgraded) << upgraded.error().message;

    for (const PreviewCase& row : cases) {
        SCOPED_TRACE(row.name);
        ManagedObject* item = one("ImageSnippet", "title", row.name);
        ASSERT_NE(item, nullptr);
        const std::optional<QByteArray> preview = item->bytesValue("preview");
        switch (row.outcome) {
        case PreviewOutcome::Kept:
            EXPECT_EQ(preview, row.preview);
            break;
        case PreviewOutcome::Redrawn:
            ASSERT_TRUE(preview);
            EXPECT_TRUE(preview->startsWith("\x89PNG\r\n\x1a\n"));
            EXPECT_LT(preview->size(), large);
            EXPECT_EQ(decodedSize(preview), row.size);
            break;
        case PreviewOutcome::Cleared:
            EXPECT_EQ(preview, std::nullopt);
            break;
        }
    }
    std::size_t warnings = 0;
    for (const auto& entry : log.entries()) {
        if (entry.category == "V4ImageSnippetMigrationPolicy") {
            ++warnings;
            EXPECT_THAT(entry.message, HasSubstr("unreadable image preview of 1000000 bytes"));
        }
    }
    EXPECT_EQ(warnings, 1u);
}

// Passes every call on, then refuses: a late failure, after the steps
// before it have written their files.
class RefusingPolicy final : public Platform::MigrationPolicy {
public:
    explicit RefusingPolicy(std::shared_ptr<Platform::MigrationPolicy> inner)
        : m_inner(std::move(inner))
    {
    }

    Platform::Status createDestinationInstances(ManagedObject& source, const Platform::EntityMapping& mapping,
        Platform::MigrationManager& manager) override
    {
        TOLVAN_TRY(m_inner->createDestinationInstances(source, mapping, manager));
        return imageSnippetMigrationError(ImageSnippetMigrationError::pngCompression);
    }

private:
    std::shared_ptr<Platform::MigrationPolicy> m_inner;
};

TEST_F(ModelMigrationTest, FailingStepLeavesTheOldFileUntouched)
{
    ASSERT_TRUE(restoreFixture(1, storeFile()));
    const QByteArray before = storeBytes();
    const auto entriesBefore = folderEntries();
    auto model = makeTolvanModel();
    auto steps = tolvanMigrationSteps(model);
    ASSERT_EQ(steps.size(), 6u);
    bool replaced = false;
    // The one policy of the step into version 6, which one more step follows.
    for (Platform::EntityMapping& mapping : steps[4].mappings) {
        if (mapping.sourceEntity == "TextSnippet") {
            mapping.policy = std::make_shared<RefusingPolicy>(mapping.policy);
            replaced = true;
        }
    }
    ASSERT_TRUE(replaced);

    auto refused = upgrade(steps, model);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(Platform::hasCode(refused.error(), Platform::ObjectStoreErrorCode::Migration));
    EXPECT_THAT(refused.error().message, HasSubstr("ImageSnippetMigrationError.pngCompression"));
    EXPECT_EQ(storeBytes(), before);
    EXPECT_EQ(folderEntries(), entriesBefore);

    auto reopened = Platform::PersistentContainer::open(legacyTolvanModel(1), storeFile());
    ASSERT_TRUE(reopened) << "still a version 1 store";
    EXPECT_EQ((*reopened)->viewContext().count(FetchRequest("Snippet")).valueOr(0), 5u);
    reopened->reset();
    ASSERT_TRUE(upgrade()) << "and the real steps still upgrade it";
}

// A text preview the codec cannot read reaches the current store as it was
// stored, through every step, rather than as nothing.
TEST_F(ModelMigrationTest, UnreadablePreviewIsCarriedThroughEveryStep)
{
    ASSERT_TRUE(restoreFixture(1, storeFile()));
    {
        auto opened = Platform::PersistentContainer::open(legacyTolvanModel(1), storeFile());
        ASSERT_TRUE(opened);
        ManagedObject* item = (*opened)->viewContext().insertNewObject("TextSnippet");
        item->setValue("title", "spoiled");
        ASSERT_TRUE((*opened)->viewContext().save());
        opened->reset();
        Platform::drainMainQueue();
    }
    const QByteArray unreadable("\x01not an attributed string");
    rawQuery(storeFile(), "UPDATE Snippet SET TextSnippet_preview = X'" + unreadable.toHex().toStdString()
            + "' WHERE title = 'spoiled'");
    ASSERT_EQ(rawQuery(storeFile(), "SELECT count(*) FROM Snippet WHERE TextSnippet_preview = X'"
                  + unreadable.toHex().toStdString() + "'"), "1") << "the fixture has a text preview to spoil";
    auto upgraded = upgrade();
    ASSERT_TRUE(upgraded) << upgraded.error().message;
    EXPECT_EQ(rawQuery(storeFile(), "SELECT count(*) FROM Snippet WHERE TextSnippet_preview = X'"
                  + unreadable.toHex().toStdString() + "'"), "1");
}

// Version 6 stores no preview that is a short plain text's own: the step
// drops exactly those, and every item shows the preview it showed before.
struct StoredPreviewCase {
    const char* name;
    QString text;
    // The preview a version-5 store holds for it.
    Platform::AttributedString preview;
    bool isKept;
};

Platform::AttributedString boldText(const QString& text)
{
    Platform::TextAttributes attributes;
    attributes.bold = true;
    return Platform::AttributedString(text, attributes);
}

const StoredPreviewCase kStoredPreviews[] = {
    { "short_plain_own", QStringLiteral("Hello, world"), Platform::AttributedString(QStringLiteral("Hello, world")), false },
    { "units_500_own", QString(500, u'b'), Platform::AttributedString(QString(500, u'b')), false },
    { "units_501_cut", QString(501, u'b'), Platform::AttributedString(QString(500, u'b')), true },
    { "edited_preview", QStringLiteral("Hello, world"), Platform::AttributedString(QStringLiteral("Hello")), true },
    { "bold_preview", QStringLiteral("Hello, world"), boldText(QStringLiteral("Hello, world")), true },
    { "empty_text", QString(), Platform::AttributedString(QString()), true },
};

class StoredPreviewStepTest : public ModelMigrationTest, public testing::WithParamInterface<StoredPreviewCase> { };

TEST_P(StoredPreviewStepTest, DropsOnlyAPreviewTheContentGivesBack)
{
    const StoredPreviewCase& row = GetParam();
    {
        auto opened = Platform::PersistentContainer::open(legacyTolvanModel(5), storeFile());
        ASSERT_TRUE(opened) << opened.error().message;
        TextSnippet* item = TextSnippet::make(row.text, (*opened)->viewContext());
        ASSERT_NE(item, nullptr);
        item->setPreview(row.preview);
        ASSERT_TRUE((*opened)->viewContext().save());
        opened->reset();
        Platform::drainMainQueue();
    }
    ASSERT_EQ(rawQuery(storeFile(), "SELECT count(*) FROM Snippet WHERE TextSnippet_preview IS NOT NULL"), "1");
    ASSERT_TRUE(upgrade());

    auto* item = dynamic_cast<TextSnippet*>(all("TextSnippet").at(0));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->preview(), row.preview);
    EXPECT_EQ(!item->value("preview").isNull(), row.isKept);
    auto content = item->pasteboardItems();
    ASSERT_EQ(content.size(), 1u);
    EXPECT_EQ(content[0].string(), row.text);
}

INSTANTIATE_TEST_SUITE_P(Rows, StoredPreviewStepTest, testing::ValuesIn(kStoredPreviews),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ModelMigrationTest, StepsLeadFromEachOlderVersionToTheGivenModel)
{
    auto model = makeTolvanModel();
    const auto steps = tolvanMigrationSteps(model);
    ASSERT_EQ(steps.size(), 6u);
    for (int index = 0; index < 6; ++index) {
        EXPECT_EQ(steps[index].source->version(), index + 1);
        EXPECT_EQ(steps[index].destination->version(), index + 2);
    }
    EXPECT_EQ(steps.back().destination, model);
    EXPECT_TRUE(tolvanMigrationSteps(legacyTolvanModel(6)).empty()) << "only the current model is migrated to";
}

} // namespace
} // namespace TolvanCore
