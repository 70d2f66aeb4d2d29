/*
 * Checks reading chosen key paths straight from the saved rows of one table, page by page. The
 * main test saves four items of three kinds with related records, then checks each row's columns
 * against what its own kind and relations provide, and last walks the rows in two pages. A
 * parameterized suite checks that a path the entity cannot resolve fails the whole read.
 */
#include "TestModel.h"

namespace TestModel {
namespace {

class StoredValueReaderTest : public StoreTest {
protected:
    using Rows = std::vector<ManagedObjectContext::StoredValues>;

    // afterKey is exclusive, and 0 lies before the first row. A failed read records a test failure
    // and returns no rows, so the callers' checks on size stop the test before it indexes into
    // them.
    Rows read(const std::vector<std::string>& keyPaths, std::int64_t afterKey = 0, std::size_t limit = 100)
    {
        auto rows = view().readStoredValues("Item", keyPaths, afterKey, limit);
        EXPECT_TRUE(rows) << rows.error().message;
        return rows ? *rows : Rows {};
    }
};

// Rows of every kind of one table, each read through the paths its kind
// has: a name two kinds declare with different types, a kind-qualified
// path, a to-one target and an attribute behind it (also in a file).
TEST_F(StoredValueReaderTest, ReadsEachRowsOwnKindsValuesAndPagesByKey)
{
    ManagedObject* editor = view().insertNewObject("Application");
    editor->setValue("bundleIdentifier", QStringLiteral("org.example.editor"));
    editor->setValue("name", QStringLiteral("Editor"));
    ManagedObject* unnamed = view().insertNewObject("Application");
    unnamed->setValue("bundleIdentifier", QStringLiteral("org.example.unnamed"));

    ManagedObject* plain = insertItem(view(), QStringLiteral("plain"), 1);
    plain->setObject("application", editor);
    ManagedObject* text = insertItem(view(), QStringLiteral("text"), 2, "TextItem");
    text->setValue("preview", Value::transformed(RichText { "rich", true }));
    text->setObject("application", unnamed);
    ManagedObject* image = insertItem(view(), QStringLiteral("image"), 3, "ImageItem");
    // The same name holds raw bytes here and a transformed RichText on the text item, so the
    // reader has to decode by the kind of each row and not by the name alone.
    image->setValue("preview", QByteArray("png"));
    image->setValue("width", qint64 { 640 });
    ManagedObject* large = insertItem(view(), QStringLiteral("large"), 4);
    ManagedObject* content = view().insertNewObject("Content");
    // 300 KiB is enough for the bytes to be kept in a separate file, which the reader must follow
    // to return them.
    const QByteArray bytes(300 * 1024, 'b');
    content->setValue("bytes", bytes);
    large->setObject("content", content);
    ASSERT_TRUE(view().save());
    // Inserted after the save, so it must not show up: the values come from the store and not from
    // the context's pending objects.
    insertItem(view(), QStringLiteral("unsaved"), 5);

    // The checks below address columns by position in this list: 1 is preview, 4 the application's
    // ID, 5 its name, 6 the content's bytes. A path put in the middle shifts them.
    const std::vector<std::string> paths
        = { "title", "preview", "ImageItem.width", "TextItem.title", "application", "application.name", "content.bytes" };
    const Rows rows = read(paths);
    ASSERT_EQ(rows.size(), 4U) << "saved rows only";
    EXPECT_EQ(rows[0].id, plain->objectID());
    EXPECT_EQ(rows[1].id, text->objectID());
    EXPECT_EQ(rows[2].id, image->objectID());
    EXPECT_EQ(rows[3].id, large->objectID());
    // A row has a value for every path asked for, null where its kind lacks the attribute, so the
    // positions hold for all kinds.
    for (const auto& row : rows)
        ASSERT_EQ(row.values.size(), paths.size());

    EXPECT_EQ(rows[0].values[0], Value(QStringLiteral("plain")));
    EXPECT_TRUE(rows[0].values[1].isNull());
    EXPECT_TRUE(rows[0].values[3].isNull()) << "qualified by another kind";
    EXPECT_EQ(rows[0].values[4], Value(editor->objectID()));
    EXPECT_EQ(rows[0].values[5], Value(QStringLiteral("Editor")));
    EXPECT_TRUE(rows[0].values[6].isNull()) << "no content record";

    ASSERT_NE(rows[1].values[1].transformed(), nullptr);
    EXPECT_EQ(*rows[1].values[1].transformed()->as<RichText>(), (RichText { "rich", true }));
    EXPECT_EQ(rows[1].values[3], Value(QStringLiteral("text")));
    EXPECT_EQ(rows[1].values[4], Value(unnamed->objectID()));
    // Column 4 of this row holds the target's ID, so null here means a missing name and not a
    // missing target; the image row below shows the other case.
    EXPECT_TRUE(rows[1].values[5].isNull()) << "a target without a name";

    EXPECT_EQ(rows[2].values[1], Value(QByteArray("png")));
    EXPECT_EQ(rows[2].values[2], Value(qint64 { 640 }));
    EXPECT_TRUE(rows[2].values[4].isNull()) << "no target";

    EXPECT_EQ(rows[3].values[6], Value(bytes)) << "bytes kept in a file of their own";

    // Pages follow the key: none is read twice or passed over.
    const Rows first = read({ "title" }, 0, 3);
    ASSERT_EQ(first.size(), 3U);
    // Passing the last key of one page starts the next just behind it. With four rows and a limit
    // of three, the pages hold three rows and one, and the read after that is empty without being
    // an error.
    const Rows rest = read({ "title" }, first.back().id.key(), 3);
    ASSERT_EQ(rest.size(), 1U);
    EXPECT_EQ(rest[0].id, large->objectID());
    EXPECT_TRUE(read({ "title" }, rest[0].id.key(), 3).empty());
}

struct UnknownPathCase {
    const char* name;
    const char* entity;
    const char* keyPath;
};

class StoredValueReaderUnknownPathTest : public StoredValueReaderTest,
                                         public testing::WithParamInterface<UnknownPathCase> { };

TEST_P(StoredValueReaderUnknownPathTest, IsAnUnknownKeyError)
{
    insertItem(view(), QStringLiteral("one"), 1);
    ASSERT_TRUE(view().save());
    // A valid path goes along with the bad one, so the error shows that the read is refused as a
    // whole and does not return the columns it could resolve.
    auto rows = view().readStoredValues(GetParam().entity, { "title", GetParam().keyPath }, 0, 10);
    ASSERT_FALSE(rows);
    EXPECT_TRUE(hasCode(rows.error(), ObjectStoreErrorCode::UnknownKey)) << rows.error().message;
}

// An attribute of a subkind needs that kind to be within the entity read: "ImageItem.width" works
// for Item above, but "width" is unknown to TextItem and "List.name" names a kind outside Item's
// table. An unknown entity gives the same code.
const UnknownPathCase kUnknownPaths[] = {
    { "no_such_attribute", "Item", "colour" },
    { "to_many", "Item", "lists" },
    { "through_to_many", "Item", "lists.name" },
    { "behind_to_one", "Item", "application.missing" },
    { "kind_of_another_table", "Item", "List.name" },
    { "attribute_of_another_kind_unqualified_on_kind", "TextItem", "width" },
    { "no_such_entity", "Nothing", "title" },
};

INSTANTIATE_TEST_SUITE_P(Cases, StoredValueReaderUnknownPathTest, testing::ValuesIn(kUnknownPaths),
    [](const testing::TestParamInfo<UnknownPathCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace TestModel
