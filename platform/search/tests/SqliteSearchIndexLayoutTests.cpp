#include <Platform/SqliteSearchIndex.h>

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <filesystem>

// How the index keeps identifiers and gives back space; what it finds is
// covered by SqliteSearchIndexTests.
namespace Platform {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

SearchableItem item(const QString& identifier, const QString& text, int minute)
{
    SearchableItem made;
    made.uniqueIdentifier = identifier;
    made.attributes.contentType = QStringLiteral("public.text");
    made.attributes.contentDescription = text;
    made.attributes.contentCreationDate = std::chrono::sys_time<std::chrono::microseconds>(
        std::chrono::seconds(1'700'000'000) + std::chrono::minutes(minute));
    return made;
}

std::vector<QString> found(SearchIndex& index, const QString& term)
{
    auto result = index.search(term, 50);
    EXPECT_TRUE(result) << result.error().message;
    return result ? *result : std::vector<QString> {};
}

// Identifiers that share their beginnings, differ only there, end in '/', or
// hold no '/' at all each stay themselves.
TEST(SqliteSearchIndexLayoutTest, EveryIdentifierComesBackAsItWasGiven)
{
    auto opened = SqliteSearchIndex::openInMemory();
    ASSERT_TRUE(opened) << opened.error().message;
    SqliteSearchIndex& index = **opened;
    const QString storeA = QStringLiteral("x-tolvan://0a/TextSnippet/");
    const QString storeB = QStringLiteral("x-tolvan://0b/TextSnippet/");
    const std::vector<QString> identifiers { storeA + QStringLiteral("p1"), storeB + QStringLiteral("p1"),
        storeA + QStringLiteral("p2"), QStringLiteral("plain"), QStringLiteral("ends/with/"), QStringLiteral("ünï/cödé/p3") };
    std::vector<SearchableItem> items;
    for (std::size_t number = 0; number < identifiers.size(); ++number)
        items.push_back(item(identifiers[number], QStringLiteral("walnut"), static_cast<int>(number)));
    ASSERT_TRUE(index.indexItems(items));
    EXPECT_EQ(found(index, QStringLiteral("walnut")),
        (std::vector<QString>(identifiers.rbegin(), identifiers.rend())));

    // Replacing and removing reach exactly the one named.
    ASSERT_TRUE(index.indexItems({ item(storeB + QStringLiteral("p1"), QStringLiteral("pecan"), 10) }));
    ASSERT_TRUE(index.deleteItems({ storeA + QStringLiteral("p1"), QStringLiteral("ends/with/") }));
    EXPECT_THAT(found(index, QStringLiteral("pecan")), ElementsAre(storeB + QStringLiteral("p1")));
    EXPECT_THAT(found(index, QStringLiteral("walnut")),
        UnorderedElementsAre(storeA + QStringLiteral("p2"), QStringLiteral("plain"), QStringLiteral("ünï/cödé/p3")));
    EXPECT_EQ(*index.count(), 4u);
}

qint64 pragma(const std::filesystem::path& file, const char* sql)
{
    sqlite3* handle = nullptr;
    qint64 value = -1;
    if (sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(handle);
    return value;
}

// Captures add one item at a time; FTS5 merges their small segments and
// frees the pages of the merged ones. The file keeps none of them.
TEST(SqliteSearchIndexLayoutTest, SmallUpdatesLeaveNoFreePagesInTheFile)
{
    QTemporaryDir folder;
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "index";
    {
        auto opened = SqliteSearchIndex::open(file);
        ASSERT_TRUE(opened) << opened.error().message;
        for (int number = 0; number < 300; ++number) {
            QString text;
            for (int word = 0; word < 20; ++word)
                text += QStringLiteral("w%1x%2 ").arg(number).arg(word);
            ASSERT_TRUE((*opened)->indexItems({ item(QStringLiteral("x-tolvan://s/Item/p%1").arg(number), text, number) }));
        }
        ASSERT_TRUE((*opened)->deleteItems({ QStringLiteral("x-tolvan://s/Item/p7") }));
        EXPECT_THAT(found(**opened, QStringLiteral("w3x")), ElementsAre(QStringLiteral("x-tolvan://s/Item/p3")));
        EXPECT_THAT(found(**opened, QStringLiteral("w7x")), IsEmpty());
    }
    EXPECT_GT(pragma(file, "PRAGMA page_count"), 10);
    EXPECT_EQ(pragma(file, "PRAGMA freelist_count"), 0);
}

} // namespace
} // namespace Platform
