#include <Platform/FetchRequest.h>
#include <Platform/ManagedObject.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/ManagedObjectModel.h>
#include <Platform/PersistentContainer.h>
#include <Platform/Predicate.h>

#include "MainLoop.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <optional>

// Attributes whose values sit in their columns in a shorter form: packed
// bytes and hexadecimal text kept as bytes. What is read back is always what
// was written; what the column holds is checked with SQLite itself.
namespace {

using namespace Platform;

const QByteArray kFrame = "FRAME:";

// Drops a leading "FRAME:" and gives it back.
std::shared_ptr<const ColumnPacking> framePacking()
{
    return std::make_shared<const ColumnPacking>(ColumnPacking {
        .pack = [](const QByteArray& bytes) -> std::optional<QByteArray> {
            if (!bytes.startsWith(kFrame))
                return std::nullopt;
            return bytes.mid(kFrame.size());
        },
        .unpack = [](QByteArrayView packed) -> std::optional<QByteArray> {
            if (packed.startsWith("?"))
                return std::nullopt;
            return kFrame + packed.toByteArray();
        },
    });
}

std::shared_ptr<const ManagedObjectModel> recordModel(bool isPacked)
{
    auto model = std::make_shared<ManagedObjectModel>(1);
    model->addEntity("Record")
        .addAttribute({ .name = "name", .type = AttributeType::String, .isIndexed = true })
        .addAttribute({ .name = "digest", .type = AttributeType::String, .isIndexed = true, .storesHexAsBytes = isPacked })
        .addAttribute({ .name = "content", .type = AttributeType::Binary, .packing = isPacked ? framePacking() : nullptr });
    EXPECT_TRUE(model->finalize());
    return model;
}

struct Column {
    int type { SQLITE_NULL };
    QByteArray bytes;
};

class ColumnFormTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    void TearDown() override
    {
        container.reset();
        drainMainQueue();
    }

    std::filesystem::path storeFile() const { return std::filesystem::path(folder.path().toStdString()) / "Store.db"; }

    void open(bool isPacked)
    {
        container.reset();
        drainMainQueue();
        auto opened = PersistentContainer::open(recordModel(isPacked), storeFile());
        ASSERT_TRUE(opened) << opened.error().message;
        container = std::move(*opened);
    }

    void write(const QString& name, const Value& digest, const Value& content)
    {
        ManagedObject* record = container->viewContext().insertNewObject("Record");
        record->setValue("name", name);
        record->setValue("digest", digest);
        record->setValue("content", content);
        ASSERT_TRUE(container->viewContext().save());
    }

    // Read by a context that holds nothing yet, so from the store.
    ManagedObject* read(const QString& name)
    {
        auto fresh = container->newBackgroundContext();
        EXPECT_TRUE(fresh);
        reader = std::move(*fresh);
        ManagedObject* found = nullptr;
        reader->performAndWait([&] {
            FetchRequest request("Record");
            request.predicate = Key("name") == Value(name);
            auto records = reader->fetch(request);
            ASSERT_TRUE(records && records->size() == 1);
            found = records->front();
            (void)found->bytesValue("content");
        });
        return found;
    }

    Column column(const char* attribute, const QString& name) const
    {
        Column result;
        sqlite3* handle = nullptr;
        EXPECT_EQ(sqlite3_open_v2(storeFile().c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        const std::string sql = std::string("SELECT \"") + attribute + "\" FROM \"Record\" WHERE name = ?";
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
        const QByteArray utf8 = name.toUtf8();
        sqlite3_bind_text(statement, 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            result.type = sqlite3_column_type(statement, 0);
            const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, 0));
            result.bytes = QByteArray(data, sqlite3_column_bytes(statement, 0));
        }
        sqlite3_finalize(statement);
        sqlite3_close(handle);
        return result;
    }

    void overwrite(const char* attribute, const QString& name, const QByteArray& blob) const
    {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(storeFile().c_str(), &handle), SQLITE_OK);
        const std::string sql = std::string("UPDATE \"Record\" SET \"") + attribute + "\" = ? WHERE name = ?";
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
        sqlite3_bind_blob(statement, 1, blob.constData(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        const QByteArray utf8 = name.toUtf8();
        sqlite3_bind_text(statement, 2, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
        sqlite3_close(handle);
    }

    QTemporaryDir folder;
    std::unique_ptr<PersistentContainer> container;
    std::unique_ptr<ManagedObjectContext> reader;
};

struct BytesCase {
    const char* name;
    QByteArray bytes;
    // What the column holds.
    QByteArray stored;
};

const BytesCase kBytesCases[] = {
    { "Packed", "FRAME:payload", QByteArray("\x01payload", 8) },
    { "PackedToNothing", "FRAME:", QByteArray("\x01", 1) },
    { "OtherBytesAsTheyAre", "plain bytes", "plain bytes" },
    { "Empty", QByteArray(""), QByteArray("") },
    { "LeadingZeroEscaped", QByteArray("\x00tail", 5), QByteArray("\x00\x00tail", 6) },
    { "LeadingOneEscaped", QByteArray("\x01" "FRAME:", 7), QByteArray("\x00\x01" "FRAME:", 8) },
};

class PackedBytesTest : public ColumnFormTest, public testing::WithParamInterface<BytesCase> { };

TEST_P(PackedBytesTest, ReadsBackWhatWasWritten)
{
    const BytesCase& row = GetParam();
    open(true);
    write("one", Value(), Value(row.bytes));
    EXPECT_EQ(column("content", "one").bytes, row.stored);
    ManagedObject* record = read("one");
    reader->performAndWait([&] { EXPECT_EQ(record->bytesValue("content"), row.bytes); });
}

INSTANTIATE_TEST_SUITE_P(Values, PackedBytesTest, testing::ValuesIn(kBytesCases),
    [](const auto& row) { return std::string(row.param.name); });

struct HexCase {
    const char* name;
    QString text;
    int storedType;
    QByteArray stored;
};

const HexCase kHexCases[] = {
    { "LowercaseHexAsBytes", "00ff10", SQLITE_BLOB, QByteArray("\x00\xff\x10", 3) },
    { "UppercaseStaysText", "00FF10", SQLITE_TEXT, "00FF10" },
    { "OddLengthStaysText", "abc", SQLITE_TEXT, "abc" },
    { "OtherTextStaysText", "-1234", SQLITE_TEXT, "-1234" },
    { "EmptyStaysText", "", SQLITE_TEXT, "" },
};

class HexTextTest : public ColumnFormTest, public testing::WithParamInterface<HexCase> { };

// The text is found by an equal text too: predicates compare column forms.
TEST_P(HexTextTest, ReadsBackAndIsFoundAsText)
{
    const HexCase& row = GetParam();
    open(true);
    write("one", Value(row.text), Value());
    const Column stored = column("digest", "one");
    EXPECT_EQ(stored.type, row.storedType);
    EXPECT_EQ(stored.bytes, row.stored);
    ManagedObject* record = read("one");
    reader->performAndWait([&] {
        EXPECT_EQ(record->stringValue("digest"), row.text);
        FetchRequest request("Record");
        request.predicate = Key("digest") == Value(row.text);
        auto found = reader->fetch(request);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->size(), 1u);
    });
}

INSTANTIATE_TEST_SUITE_P(Values, HexTextTest, testing::ValuesIn(kHexCases),
    [](const auto& row) { return std::string(row.param.name); });

// Values a model without the column forms wrote read as they were; an
// unknown packed form reads as no value rather than as wrong bytes.
TEST_F(ColumnFormTest, EarlierColumnsReadAsTheyWereAndUnknownFormsAsNothing)
{
    open(false);
    write("earlier", Value(QStringLiteral("00ff")), Value(QByteArray("FRAME:kept whole")));
    write("unknown", Value(), Value(QByteArray("anything")));
    container.reset();
    drainMainQueue();
    overwrite("content", "unknown", QByteArray("\x01?", 2));
    open(true);
    ManagedObject* earlier = read("earlier");
    reader->performAndWait([&] {
        EXPECT_EQ(earlier->stringValue("digest"), QStringLiteral("00ff"));
        EXPECT_EQ(earlier->bytesValue("content"), QByteArray("FRAME:kept whole"));
    });
    ManagedObject* unknown = read("unknown");
    reader->performAndWait([&] { EXPECT_EQ(unknown->bytesValue("content"), std::nullopt); });
}

TEST(ColumnFormModelTest, RefusesFormsOfTheWrongType)
{
    ManagedObjectModel packedText(1);
    packedText.addEntity("Record").addAttribute({ .name = "name", .type = AttributeType::String, .packing = framePacking() });
    EXPECT_FALSE(packedText.finalize());
    ManagedObjectModel hexBytes(1);
    hexBytes.addEntity("Record").addAttribute({ .name = "bytes", .type = AttributeType::Binary, .storesHexAsBytes = true });
    EXPECT_FALSE(hexBytes.finalize());
}

} // namespace
