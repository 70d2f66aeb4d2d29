#include <Platform/SqliteSearchIndex.h>

#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>

namespace Platform {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::UnorderedElementsAreArray;
using Date = std::chrono::sys_time<std::chrono::microseconds>;

Date at(int seconds)
{
    return Date(std::chrono::seconds(1'700'000'000 + seconds));
}

SearchableItem item(const char* identifier, const QString& title, std::optional<Date> date, const QString& description = {})
{
    SearchableItem made;
    made.uniqueIdentifier = QString::fromLatin1(identifier);
    made.attributes.contentType = QStringLiteral("public.text");
    made.attributes.title = title;
    made.attributes.kind = QStringLiteral("Text");
    if (!description.isEmpty())
        made.attributes.contentDescription = description;
    made.attributes.contentCreationDate = date;
    return made;
}

std::unique_ptr<SqliteSearchIndex> memoryIndex()
{
    auto index = SqliteSearchIndex::openInMemory();
    EXPECT_TRUE(index) << index.error().message;
    return index ? std::move(*index) : nullptr;
}

std::vector<QString> found(SearchIndex& index, const QString& term, std::size_t limit = 50)
{
    auto result = index.search(term, limit);
    EXPECT_TRUE(result) << "term: " << term.toStdString() << ": " << result.error().message;
    return result ? *result : std::vector<QString> {};
}

int fileMode(const std::filesystem::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

// The user's term is text to find, never query syntax: each of these finds
// exactly the items whose words it spells, and none is an error.
struct TermCase {
    const char* name;
    QString term;
    std::vector<QString> expected;
};

const TermCase kTermCases[] = {
    { "lone_double_quote", QStringLiteral("\""), {} },
    { "open_quote_then_word", QStringLiteral("\"hello"), { QStringLiteral("quote") } },
    { "quoted_phrase_inside", QStringLiteral("say \"hello\" wor"), { QStringLiteral("quote") } },
    { "lone_backslash", QStringLiteral("\\"), {} },
    { "windows_path", QStringLiteral("C:\\pa"), { QStringLiteral("path") } },
    { "lone_star", QStringLiteral("*"), {} },
    { "star_inside", QStringLiteral("a*b"), { QStringLiteral("star") } },
    { "near_keyword", QStringLiteral("NEAR"), { QStringLiteral("near") } },
    { "near_call", QStringLiteral("NEAR(x"), { QStringLiteral("near") } },
    { "or_keyword", QStringLiteral("OR"), { QStringLiteral("or") } },
    { "or_between_words", QStringLiteral("this OR tha"), { QStringLiteral("or") } },
    { "or_is_not_alternation", QStringLiteral("hello OR path"), {} },
    { "lone_minus", QStringLiteral("-"), {} },
    { "minus_is_not_negation", QStringLiteral("-hello"), { QStringLiteral("quote") } },
    { "hyphenated_word", QStringLiteral("well-kn"), { QStringLiteral("hyphen") } },
    { "colon_after_word", QStringLiteral("key:"), { QStringLiteral("colon") } },
    { "column_filter_is_text", QStringLiteral("title:hello"), {} },
    { "caret_and_plus", QStringLiteral("^hello + world"), { QStringLiteral("quote") } },
    { "parentheses", QStringLiteral("(x y)"), { QStringLiteral("near") } },
    { "empty", QString(), {} },
    { "blanks", QStringLiteral("   "), {} },
    { "sql_injection", QStringLiteral("'); DROP TABLE search_item; --"), {} },
    { "nul_inside", QStringLiteral("hel") + QChar(u'\0') + QStringLiteral("x"), {} },
    { "very_long", QString(100'000, QLatin1Char('a')), {} },
};

class SearchTermTest : public testing::TestWithParam<TermCase> {};

TEST_P(SearchTermTest, FindsTheSpelledWordsOnly)
{
    auto index = memoryIndex();
    ASSERT_TRUE(index);
    ASSERT_TRUE(index->indexItems({
        item("quote", QStringLiteral("say \"hello\" world"), at(1)),
        item("path", QStringLiteral("C:\\path\\to\\file"), at(2)),
        item("star", QStringLiteral("a*b glob"), at(3)),
        item("near", QStringLiteral("NEAR(x y) call"), at(4)),
        item("or", QStringLiteral("this OR that"), at(5)),
        item("hyphen", QStringLiteral("well-known name"), at(6)),
        item("colon", QStringLiteral("key:value pair"), at(7)),
    }));

    EXPECT_THAT(found(*index, GetParam().term), UnorderedElementsAreArray(GetParam().expected));
    auto count = index->count();
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 7u) << "searching never changes the index";
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchTermTest, testing::ValuesIn(kTermCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SqliteSearchIndexTest, ExpressionIsOneQuotedPrefixPhrase)
{
    EXPECT_EQ(SqliteSearchIndex::prefixPhraseExpression(QStringLiteral("caf")), QStringLiteral("\"caf\"*"));
    EXPECT_EQ(SqliteSearchIndex::prefixPhraseExpression(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\"*"));
    EXPECT_EQ(SqliteSearchIndex::prefixPhraseExpression(QStringLiteral("a\\b")), QStringLiteral("\"a\\b\"*"));
    EXPECT_EQ(SqliteSearchIndex::prefixPhraseExpression(QStringLiteral(" x ")), QStringLiteral("\" x \"*"));
    EXPECT_EQ(SqliteSearchIndex::prefixPhraseExpression(QStringLiteral("\"*-:")), std::nullopt);
}

TEST(SqliteSearchIndexTest, MatchesWordPrefixesIgnoringCaseAndDiacritics)
{
    auto index = memoryIndex();
    ASSERT_TRUE(index);
    ASSERT_TRUE(index->indexItems({
        item("cafe", QStringLiteral("Café crème"), at(1)),
        item("naive", QStringLiteral("plain"), at(2), QStringLiteral("Naïve Über text")),
        item("middle", QStringLiteral("decafe"), at(3)),
    }));

    EXPECT_THAT(found(*index, QStringLiteral("cafe")), ElementsAre("cafe"));
    EXPECT_THAT(found(*index, QStringLiteral("CAFÉ")), ElementsAre("cafe"));
    EXPECT_THAT(found(*index, QStringLiteral("cafe crem")), ElementsAre("cafe"));
    EXPECT_THAT(found(*index, QStringLiteral("crème cafe")), IsEmpty()) << "the words keep their order";
    EXPECT_THAT(found(*index, QStringLiteral("uber")), ElementsAre("naive")) << "every text attribute is searched";
    EXPECT_THAT(found(*index, QStringLiteral("afe")), IsEmpty()) << "words match from their start";
}

TEST(SqliteSearchIndexTest, AnswersTheNewestMatchesFirstUpToTheLimit)
{
    auto index = memoryIndex();
    ASSERT_TRUE(index);
    std::vector<int> seconds(40);
    for (int i = 0; i < 40; ++i)
        seconds[i] = i * 10;
    std::shuffle(seconds.begin(), seconds.end(), std::mt19937(7));
    std::vector<SearchableItem> items;
    for (int second : seconds)
        items.push_back(item(QByteArray::number(second).constData(), QStringLiteral("match %1").arg(second), at(second)));
    items.push_back(item("undated", QStringLiteral("match without date"), std::nullopt));
    items.push_back(item("tie", QStringLiteral("match tie"), at(390)));
    items.push_back(item("other", QStringLiteral("nothing"), at(1000)));
    ASSERT_TRUE(index->indexItems(items));

    EXPECT_THAT(found(*index, QStringLiteral("mat"), 4), ElementsAre("tie", "390", "380", "370"));
    auto all = found(*index, QStringLiteral("match"), 100);
    ASSERT_EQ(all.size(), 42u);
    EXPECT_EQ(all.back(), QStringLiteral("undated"));
    EXPECT_THAT(found(*index, QStringLiteral("match"), 0), IsEmpty());
}

// Row keys count whole seconds: items of one second (a burst of copies, a
// rebuild of items stamped alike) each get a row of their own, after the
// items of the seconds before and before those of the seconds after, in one
// update or over several.
TEST(SqliteSearchIndexTest, ItemsOfOneSecondKeepTheirPlaceAmongTheOthers)
{
    auto index = memoryIndex();
    ASSERT_TRUE(index);
    const auto sameSecond = [](int number, int update) {
        const std::string name = "same-" + std::to_string(update) + "-" + std::to_string(number);
        return item(name.c_str(), QStringLiteral("match burst"), at(100) + std::chrono::microseconds(number * 1000));
    };
    std::vector<SearchableItem> burst { item("before", QStringLiteral("match before"), at(99)),
        item("after", QStringLiteral("match after"), at(5000)) };
    for (int number = 0; number < 300; ++number)
        burst.push_back(sameSecond(number, 1));
    ASSERT_TRUE(index->indexItems(burst));
    for (int number = 0; number < 5; ++number)
        ASSERT_TRUE(index->indexItems({ sameSecond(number, 2) }));

    const std::vector<QString> all = found(*index, QStringLiteral("match"), 1000);
    ASSERT_EQ(all.size(), 307u);
    EXPECT_EQ(all.front(), QStringLiteral("after"));
    EXPECT_EQ(all.back(), QStringLiteral("before"));
    EXPECT_EQ(found(*index, QStringLiteral("burst"), 1000).size(), 305u);
    EXPECT_EQ(*index->count(), 307u);
}

// A rebuild's batches of items stamped within a few seconds, a second coming
// back in a later batch and an older item arriving last: every item gets a
// row of its own, and the seconds around the burst keep their places.
TEST(SqliteSearchIndexTest, ARebuildOfABurstOverSeveralBatchesGivesEachItemItsRow)
{
    auto index = memoryIndex();
    ASSERT_TRUE(index);
    const auto burst = [](int second, int batch) {
        std::vector<SearchableItem> items;
        for (int number = 0; number < 200; ++number) {
            const std::string name = "burst-" + std::to_string(batch) + "-" + std::to_string(number);
            items.push_back(item(name.c_str(), QStringLiteral("match burst"), at(second) + std::chrono::microseconds(number)));
        }
        return items;
    };
    auto rebuild = index->startRebuild();
    ASSERT_TRUE(rebuild) << rebuild.error().message;
    ASSERT_TRUE((*rebuild)->add(burst(100, 1)));
    ASSERT_TRUE((*rebuild)->add(burst(101, 2)));
    std::vector<SearchableItem> last = burst(100, 3);
    last.push_back(item("after", QStringLiteral("match after"), at(5000)));
    last.push_back(item("before", QStringLiteral("match before"), at(99)));
    last.push_back(item("undated", QStringLiteral("match undated"), std::nullopt));
    ASSERT_TRUE((*rebuild)->add(last));
    ASSERT_TRUE((*rebuild)->commit({}));

    const std::vector<QString> all = found(*index, QStringLiteral("match"), 1000);
    ASSERT_EQ(all.size(), 603u);
    EXPECT_EQ(std::set<QString>(all.begin(), all.end()).size(), 603u);
    EXPECT_EQ(all.front(), QStringLiteral("after"));
    EXPECT_EQ(all[all.size() - 2], QStringLiteral("before"));
    EXPECT_EQ(all.back(), QStringLiteral("undated"));
    EXPECT_EQ(*index->count(), 603u);
}

// More items than one word table holds (a history of some months): the
// newest come first across the tables, an item dated among the oldest is
// placed among them, a replaced one moves to the top, and a rebuild starts
// from one table again.
TEST(SqliteSearchIndexTest, AnswersNewestFirstAcrossTheWordTables)
{
    auto index = memoryIndex();
    ASSERT_TRUE(index);
    constexpr int kCount = 70'000;
    std::vector<SearchableItem> items;
    items.reserve(kCount);
    for (int number = 0; number < kCount; ++number) {
        const std::string name = std::to_string(number);
        items.push_back(item(name.c_str(), QStringLiteral("common n%1").arg(number), at(number * 10)));
    }
    ASSERT_TRUE(index->indexItems(items));
    ASSERT_TRUE(index->indexItems({ item("late-old", QStringLiteral("common oldest"), at(5)) }));

    std::vector<QString> newest;
    for (int number = kCount - 1; number >= kCount - 50; --number)
        newest.push_back(QString::number(number));
    EXPECT_EQ(found(*index, QStringLiteral("commo")), newest);
    const std::vector<QString> all = found(*index, QStringLiteral("common"), kCount + 10);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kCount + 1));
    EXPECT_EQ(all.front(), QString::number(kCount - 1));
    EXPECT_THAT(std::vector<QString>(all.end() - 2, all.end()), ElementsAre("late-old", "0"));
    EXPECT_THAT(found(*index, QStringLiteral("n12345")), ElementsAre("12345"));

    ASSERT_TRUE(index->indexItems({ item("65432", QStringLiteral("common again"), at(kCount * 10)) }));
    EXPECT_THAT(found(*index, QStringLiteral("common"), 2), ElementsAre("65432", QString::number(kCount - 1)));
    EXPECT_THAT(found(*index, QStringLiteral("n65432")), IsEmpty());

    auto rebuild = index->startRebuild();
    ASSERT_TRUE(rebuild);
    ASSERT_TRUE((*rebuild)->add({ item("fresh", QStringLiteral("common fresh"), at(1)) }));
    ASSERT_TRUE((*rebuild)->commit({}));
    EXPECT_THAT(found(*index, QStringLiteral("common")), ElementsAre("fresh"));
    EXPECT_EQ(*index->count(), 1u);
}

// Creators and kinds are kept once per pair, not in every row's words: a
// term that spells one finds that pair's rows among the words' hits, newest
// first, and never a removed or replaced row.
TEST(SqliteSearchIndexTest, CreatorsAndKindsFindTheirItemsAmongTheWordHits)
{
    auto index = memoryIndex();
    ASSERT_TRUE(index);
    const auto from = [](const char* identifier, const char* creator, const char* kind, int seconds, const QString& text) {
        SearchableItem made = item(identifier, text, at(seconds));
        made.attributes.creator = creator ? std::optional(QString::fromUtf8(creator)) : std::nullopt;
        made.attributes.kind = kind ? std::optional(QString::fromUtf8(kind)) : std::nullopt;
        return made;
    };
    ASSERT_TRUE(index->indexItems({
        from("old-editor", "Text Editor", "Text", 1, QStringLiteral("apricot")),
        from("terminal", "Terminal", "Text", 2, QStringLiteral("banana")),
        from("editor-link", "Text Editor", "Link", 3, QStringLiteral("cherry")),
        from("no-tag", nullptr, nullptr, 4, QStringLiteral("texture")),
        from("new-editor", "Text Editor", "Text", 5, QStringLiteral("damson")),
        from("removed", "Text Editor", "Color", 6, QStringLiteral("elderberry")),
    }));
    ASSERT_TRUE(index->deleteItems({ QStringLiteral("removed") }));
    ASSERT_TRUE(index->indexItems({ from("terminal", "Console", "Text", 7, QStringLiteral("banana")) }));

    struct Case {
        const char* term;
        std::vector<QString> found;
    };
    const Case cases[] = {
        { "text", { "terminal", "new-editor", "no-tag", "editor-link", "old-editor" } },
        { "text e", { "new-editor", "editor-link", "old-editor" } },
        { "edit", { "new-editor", "editor-link", "old-editor" } },
        { "link", { "editor-link" } },
        { "term", {} },
        { "cons", { "terminal" } },
        { "col", {} },
        { "text text", {} },
    };
    for (const Case& row : cases)
        EXPECT_EQ(found(*index, QString::fromUtf8(row.term)), row.found) << row.term;
    EXPECT_THAT(found(*index, QStringLiteral("text"), 2), ElementsAre("terminal", "new-editor"));

    auto rebuild = index->startRebuild();
    ASSERT_TRUE(rebuild);
    ASSERT_TRUE((*rebuild)->add({ from("fresh", "Terminal", "Image", 8, QStringLiteral("fig")) }));
    ASSERT_TRUE((*rebuild)->commit({}));
    EXPECT_THAT(found(*index, QStringLiteral("te")), ElementsAre("fresh"));
    EXPECT_THAT(found(*index, QStringLiteral("text")), IsEmpty());
}

TEST(SqliteSearchIndexTest, ReindexingReplacesAndDeletingRemoves)
{
    auto index = memoryIndex();
    ASSERT_TRUE(index);
    ASSERT_TRUE(index->indexItems({ item("a", QStringLiteral("apricot"), at(1)), item("b", QStringLiteral("almond"), at(2)) }));

    ASSERT_TRUE(index->indexItems({ item("a", QStringLiteral("avocado"), at(3)) }));
    EXPECT_THAT(found(*index, QStringLiteral("apricot")), IsEmpty());
    EXPECT_THAT(found(*index, QStringLiteral("a")), ElementsAre("a", "b")) << "the new date orders it";
    EXPECT_EQ(*index->count(), 2u);

    ASSERT_TRUE(index->deleteItems({ QStringLiteral("b"), QStringLiteral("never-indexed") }));
    EXPECT_THAT(found(*index, QStringLiteral("almond")), IsEmpty());
    EXPECT_EQ(*index->count(), 1u);
}

// A rebuild hands over its items newest first, and one update may name an
// item twice or add and delete it: the update's rows reach the full-text
// table in key order, and a row the same update added is never "deleted"
// from a table it has not reached yet.
TEST(SqliteSearchIndexTest, OneUpdateInAnyOrderLeavesExactlyItsLastTexts)
{
    auto index = memoryIndex();
    ASSERT_TRUE(index);
    ASSERT_TRUE(index->apply({ .items = { item("c", QStringLiteral("cherry"), at(3)), item("b", QStringLiteral("banana"), at(2)),
                                   item("a", QStringLiteral("apricot"), at(1)), item("b", QStringLiteral("blueberry"), at(5)),
                                   item("d", QStringLiteral("damson"), at(4)), item("u", QStringLiteral("ugli"), std::nullopt) },
        .deletedIdentifiers = { QStringLiteral("d") },
        .metadata = {} }));

    EXPECT_THAT(found(*index, QStringLiteral("banana")), IsEmpty());
    EXPECT_THAT(found(*index, QStringLiteral("damson")), IsEmpty());
    EXPECT_THAT(found(*index, QStringLiteral("b")), ElementsAre("b"));
    EXPECT_EQ(*index->count(), 4u);

    // The rows written in that update can be replaced and removed later.
    ASSERT_TRUE(index->apply({ .items = { item("c", QStringLiteral("cranberry"), at(6)) },
        .deletedIdentifiers = { QStringLiteral("b"), QStringLiteral("u") },
        .metadata = {} }));
    EXPECT_THAT(found(*index, QStringLiteral("cherry")), IsEmpty());
    EXPECT_THAT(found(*index, QStringLiteral("blueberry")), IsEmpty());
    EXPECT_THAT(found(*index, QStringLiteral("ugli")), IsEmpty());
    EXPECT_THAT(found(*index, QStringLiteral("cr")), ElementsAre("c"));
    EXPECT_THAT(found(*index, QStringLiteral("apr")), ElementsAre("a"));
    EXPECT_EQ(*index->count(), 2u);
}

TEST(SqliteSearchIndexTest, KeepsBookkeepingValuesUntilDeleteAll)
{
    auto index = memoryIndex();
    ASSERT_TRUE(index);
    EXPECT_EQ(*index->metadata(QStringLiteral("token")), std::nullopt);
    ASSERT_TRUE(index->apply({ .items = { item("a", QStringLiteral("apricot"), at(1)) },
        .deletedIdentifiers = {},
        .metadata = { { QStringLiteral("token"), QStringLiteral("12") } } }));
    ASSERT_TRUE(index->apply({ .items = {}, .deletedIdentifiers = {}, .metadata = { { QStringLiteral("token"), QStringLiteral("13") } } }));
    EXPECT_EQ(*index->metadata(QStringLiteral("token")), QStringLiteral("13"));

    ASSERT_TRUE(index->deleteAll());
    EXPECT_EQ(*index->count(), 0u);
    EXPECT_EQ(*index->metadata(QStringLiteral("token")), std::nullopt);
    EXPECT_THAT(found(*index, QStringLiteral("apricot")), IsEmpty());
}

// The index keeps no text: a replaced or deleted row must leave FTS5 under
// exactly the tokens it went in with, whatever the text's case, diacritics
// and punctuation, or old words would keep finding the row's key.
TEST(SqliteSearchIndexTest, ChurnLeavesExactlyTheCurrentTextsFindable)
{
    auto index = memoryIndex();
    ASSERT_TRUE(index);
    const QStringList words = { QStringLiteral("Café"), QStringLiteral("cafe"), QStringLiteral("ZÜRICH"),
        QStringLiteral("naïve"), QStringLiteral("std::vector<int>"), QStringLiteral("Łódź"), QStringLiteral("e-mail"),
        QStringLiteral("crème-brûlée"), QStringLiteral("42"), QStringLiteral("Straße"), QStringLiteral("日本語") };
    std::mt19937 random(7);
    std::map<QString, QString> current; // identifier -> text
    for (int round = 0; round < 400; ++round) {
        const QString identifier = QStringLiteral("i%1").arg(random() % 40);
        if (random() % 5 == 0) {
            ASSERT_TRUE(index->deleteItems({ identifier }));
            current.erase(identifier);
            continue;
        }
        QStringList text;
        for (int word = 0; word < 1 + static_cast<int>(random() % 6); ++word)
            text.push_back(words[static_cast<int>(random() % words.size())]);
        // The same date again and again: each new row wants the key of the
        // one it replaces, whose words are still in the table.
        const QString joined = text.join(QLatin1Char(' '));
        ASSERT_TRUE(index->indexItems({ item(identifier.toLatin1().constData(), joined.left(8), at(1), joined) }));
        current[identifier] = joined;
    }
    EXPECT_EQ(*index->count(), current.size());
    for (const QString& word : { QStringLiteral("cafe"), QStringLiteral("zurich"), QStringLiteral("naive"),
             QStringLiteral("vector"), QStringLiteral("mail"), QStringLiteral("brulee"),
             QStringLiteral("42"), QStringLiteral("straße"), QStringLiteral("日本語") }) {
        std::vector<QString> expected;
        for (const auto& [identifier, text] : current) {
            const QString folded = QString(text).replace(QStringLiteral("é"), QStringLiteral("e"))
                                       .replace(QStringLiteral("Ü"), QStringLiteral("u"))
                                       .replace(QStringLiteral("ï"), QStringLiteral("i"))
                                       .replace(QStringLiteral("è"), QStringLiteral("e"))
                                       .replace(QStringLiteral("û"), QStringLiteral("u"))
                                       .toLower();
            if (folded.contains(word))
                expected.push_back(identifier);
        }
        EXPECT_THAT(found(*index, word), UnorderedElementsAreArray(expected)) << word.toStdString();
    }
}

// Removed rows leave their words behind until a rebuild: one is worth it
// from 64 such rows, once they are a quarter of the kept ones.
struct RebuildNeedCase {
    const char* name;
    int kept;
    int removed;
    bool isNeeded;
};

const RebuildNeedCase kRebuildNeedCases[] = {
    { "none_removed", 1200, 0, false },
    { "few_removed_of_few", 10, 63, false },
    { "enough_removed_of_few", 10, 64, true },
    { "under_a_quarter", 4004, 1000, false },
    { "a_quarter", 4000, 1000, true },
};

class RebuildNeedTest : public testing::TestWithParam<RebuildNeedCase> {};

TEST_P(RebuildNeedTest, FollowsTheRemovedRowsShare)
{
    const RebuildNeedCase& row = GetParam();
    auto index = memoryIndex();
    ASSERT_TRUE(index);
    // Replaced items (up to half of the removed rows, and only kept ones)
    // count as removed rows too; the others are deleted items.
    const int replacedCount = std::min(row.removed / 2, row.kept);
    const int deletedCount = row.removed - replacedCount;
    const auto identifier = [](int i) { return "i" + std::to_string(i); };
    std::vector<SearchableItem> items;
    for (int i = 0; i < row.kept + deletedCount; ++i)
        items.push_back(item(identifier(i).c_str(), QStringLiteral("note w%1").arg(i), at(i)));
    ASSERT_TRUE(index->indexItems(items));
    std::vector<QString> deleted;
    for (int i = 0; i < deletedCount; ++i)
        deleted.push_back(QString::fromStdString(identifier(i)));
    ASSERT_TRUE(index->deleteItems(deleted));
    std::vector<SearchableItem> replaced;
    for (int i = deletedCount; i < deletedCount + replacedCount; ++i)
        replaced.push_back(item(identifier(i).c_str(), QStringLiteral("again"), at(i)));
    ASSERT_TRUE(index->indexItems(replaced));

    EXPECT_EQ(*index->count(), static_cast<std::size_t>(row.kept));
    EXPECT_EQ(*index->needsRebuild(), row.isNeeded);
    if (deletedCount > 0) {
        EXPECT_THAT(found(*index, QStringLiteral("w0")), IsEmpty());
    }
    if (replacedCount > 0) {
        EXPECT_THAT(found(*index, QStringLiteral("w%1").arg(deletedCount)), IsEmpty());
        EXPECT_EQ(found(*index, QStringLiteral("again"), 5000).size(), static_cast<std::size_t>(replacedCount));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RebuildNeedTest, testing::ValuesIn(kRebuildNeedCases),
    [](const auto& row) { return std::string(row.param.name); });

// A text item's title is the start of its content: indexed once, it still
// finds what it did, and a title of its own stays searchable.
TEST(SqliteSearchIndexTest, ATitleFromTheContentFindsWhatItDidAndAnOwnTitleStays)
{
    auto index = memoryIndex();
    ASSERT_TRUE(index);
    ASSERT_TRUE(index->indexItems({ item("cut", QStringLiteral("Quarterly rep"), at(1), QStringLiteral("Quarterly report due")),
        item("own", QStringLiteral("Budget draft"), at(2), QStringLiteral("numbers for review")) }));
    EXPECT_THAT(found(*index, QStringLiteral("quarterly rep")), ElementsAre("cut"));
    EXPECT_THAT(found(*index, QStringLiteral("report d")), ElementsAre("cut"));
    EXPECT_THAT(found(*index, QStringLiteral("budget dr")), ElementsAre("own"));
    EXPECT_THAT(found(*index, QStringLiteral("numbers")), ElementsAre("own"));
    EXPECT_THAT(found(*index, QStringLiteral("draft numbers")), IsEmpty()) << "phrases stay inside one attribute";
}

// Whether the title is indexed beside its content or left out as the
// content's start, what each finds stays the same, and replacing the item
// under its same key leaves none of its old words behind.
struct TitleCase {
    const char* name;
    QString title;
    QString content;
    QStringList words; // each finds the item
};

const TitleCase kTitleCases[] = {
    { "start_of_content", QStringLiteral("Quarterly report"), QStringLiteral("Quarterly report due"),
        { QStringLiteral("quarterly report"), QStringLiteral("due") } },
    { "cut_inside_a_word", QStringLiteral("Quarterly rep"), QStringLiteral("Quarterly report due"),
        { QStringLiteral("report d") } },
    { "blank_runs_in_the_content", QStringLiteral("Quarterly report"), QStringLiteral(" \tQuarterly\n\n  report due"),
        { QStringLiteral("quarterly report due") } },
    { "other_case_and_accents", QStringLiteral("CAFÉ menu"), QStringLiteral("café menu of today"),
        { QStringLiteral("cafe menu of") } },
    { "own_title", QStringLiteral("Budget draft"), QStringLiteral("numbers for review"),
        { QStringLiteral("budget dr"), QStringLiteral("numbers") } },
    { "longer_than_the_content", QStringLiteral("Quarterly report due now"), QStringLiteral("Quarterly report"),
        { QStringLiteral("due now"), QStringLiteral("quarterly") } },
    { "differs_after_a_shared_start", QStringLiteral("Quarterly review"), QStringLiteral("Quarterly report"),
        { QStringLiteral("quarterly review"), QStringLiteral("report") } },
};

class TitleTest : public testing::TestWithParam<TitleCase> {};

TEST_P(TitleTest, FindsTheSameAndLeavesNothingBehindOnReplace)
{
    auto index = memoryIndex();
    ASSERT_TRUE(index);
    const TitleCase& row = GetParam();
    ASSERT_TRUE(index->indexItems({ item("x", row.title, at(1), row.content) }));
    for (const QString& word : row.words)
        EXPECT_THAT(found(*index, word), ElementsAre("x")) << word.toStdString();

    // The same date: the new texts take the old row's key.
    ASSERT_TRUE(index->indexItems({ item("x", QStringLiteral("zebra"), at(1), QStringLiteral("zebra crossing")) }));
    for (const QString& word : row.words)
        EXPECT_THAT(found(*index, word), IsEmpty()) << word.toStdString();
    EXPECT_THAT(found(*index, QStringLiteral("zebra")), ElementsAre("x"));
    ASSERT_TRUE(index->deleteItems({ QStringLiteral("x") }));
    EXPECT_THAT(found(*index, QStringLiteral("zebra")), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TitleTest, testing::ValuesIn(kTitleCases),
    [](const auto& row) { return std::string(row.param.name); });

// Runs with a permissive umask, so modes come from the index, not the umask.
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

class SearchIndexFileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }
    std::filesystem::path file() const { return std::filesystem::path(m_folder.path().toStdString()) / "Tolvan.db-search"; }

    QTemporaryDir m_folder;
};

TEST_F(SearchIndexFileTest, FilesArePrivateAndContentSurvivesReopening)
{
    PermissiveUmask umask;
    {
        auto index = SqliteSearchIndex::open(file());
        ASSERT_TRUE(index) << index.error().message;
        ASSERT_TRUE((*index)->apply({ .items = { item("a", QStringLiteral("apricot"), at(1)) },
            .deletedIdentifiers = {},
            .metadata = { { QStringLiteral("token"), QStringLiteral("5") } } }));
        EXPECT_EQ(fileMode(file()), 0600);
        EXPECT_EQ(fileMode(file().string() + "-wal"), 0600);
        EXPECT_EQ(fileMode(file().string() + "-shm"), 0600);
    }
    auto reopened = SqliteSearchIndex::open(file());
    ASSERT_TRUE(reopened) << reopened.error().message;
    EXPECT_THAT(found(**reopened, QStringLiteral("apr")), ElementsAre("a"));
    EXPECT_EQ(*(*reopened)->metadata(QStringLiteral("token")), QStringLiteral("5"));
}

TEST_F(SearchIndexFileTest, NarrowsAWideExistingFile)
{
    PermissiveUmask umask;
    { std::ofstream(file()).flush(); }
    ::chmod(file().c_str(), 0644);
    auto index = SqliteSearchIndex::open(file());
    ASSERT_TRUE(index) << index.error().message;
    EXPECT_EQ(fileMode(file()), 0600);
}

TEST_F(SearchIndexFileTest, RefusesASymbolicLink)
{
    const std::filesystem::path target = file().parent_path() / "elsewhere";
    { std::ofstream(target).flush(); }
    std::filesystem::create_symlink(target, file());
    auto index = SqliteSearchIndex::open(file());
    ASSERT_FALSE(index);
    EXPECT_TRUE(hasCode(index.error(), SearchIndexErrorCode::Io)) << index.error().description();
}

// Index files of earlier layouts, each with one item and a history token:
// the index is emptied and made anew, so the indexer sees no token and
// refills it in the current layout.
struct EarlierLayout {
    const char* name;
    const char* sql;
};

const EarlierLayout kEarlierLayouts[] = {
    { "text_kept_in_the_index",
        "CREATE TABLE search_item(key INTEGER PRIMARY KEY, identifier TEXT NOT NULL UNIQUE, content_type TEXT NOT NULL);"
        "CREATE VIRTUAL TABLE search_text USING fts5(title, display_name, content_description, creator, kind, url);"
        "CREATE TABLE search_metadata(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "INSERT INTO search_item VALUES (1, 'old', 'public.text');"
        "INSERT INTO search_text(rowid, title) VALUES (1, 'apricot');"
        "INSERT INTO search_metadata VALUES ('token', '9');"
        "PRAGMA user_version = 1;" },
    // Rows keyed by their date in microseconds: their keys would sort
    // above every row keyed in seconds.
    { "keys_in_microseconds",
        "CREATE TABLE search_identifier_prefix(id INTEGER PRIMARY KEY, prefix TEXT NOT NULL UNIQUE);"
        "CREATE TABLE search_item(key INTEGER PRIMARY KEY, prefix INTEGER NOT NULL, name TEXT NOT NULL,"
        " tokens TEXT NOT NULL, UNIQUE (prefix, name));"
        "CREATE VIRTUAL TABLE search_text USING fts5(title, display_name, content_description, creator, kind, url,"
        " content = '', columnsize = 0, tokenize = 'unicode61 remove_diacritics 2', prefix = '1 2 3');"
        "CREATE TABLE search_metadata(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "INSERT INTO search_identifier_prefix VALUES (1, '');"
        "INSERT INTO search_item VALUES (1700000001000000, 1, 'old', '\n\napricot\n\n\n');"
        "INSERT INTO search_text(rowid, content_description) VALUES (1700000001000000, 'apricot');"
        "INSERT INTO search_metadata VALUES ('token', '9');"
        "PRAGMA user_version = 3;" },
    // The title first: the new layout names the columns in another order.
    { "title_column_first",
        "CREATE TABLE search_identifier_prefix(id INTEGER PRIMARY KEY, prefix TEXT NOT NULL UNIQUE);"
        "CREATE TABLE search_item(key INTEGER PRIMARY KEY, prefix INTEGER NOT NULL, name TEXT NOT NULL,"
        " tokens TEXT NOT NULL, UNIQUE (prefix, name));"
        "CREATE VIRTUAL TABLE search_text USING fts5(title, display_name, content_description, creator, kind, url,"
        " content = '', columnsize = 0, tokenize = 'unicode61 remove_diacritics 2', prefix = '1 2 3');"
        "CREATE TABLE search_metadata(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "INSERT INTO search_identifier_prefix VALUES (1, '');"
        "INSERT INTO search_item VALUES (1700000001, 1, 'old', '\n\napricot\n\n\n');"
        "INSERT INTO search_text(rowid, content_description) VALUES (1700000001, 'apricot');"
        "INSERT INTO search_metadata VALUES ('token', '9');"
        "PRAGMA user_version = 4;" },
    // Each row's tokens kept for removing it.
    { "tokens_kept",
        "CREATE TABLE search_identifier_prefix(id INTEGER PRIMARY KEY, prefix TEXT NOT NULL UNIQUE);"
        "CREATE TABLE search_item(key INTEGER PRIMARY KEY, prefix INTEGER NOT NULL, name TEXT NOT NULL,"
        " tokens TEXT NOT NULL, UNIQUE (prefix, name));"
        "CREATE VIRTUAL TABLE search_text USING fts5(content_description, title, display_name, creator, kind, url,"
        " content = '', columnsize = 0, tokenize = 'unicode61 remove_diacritics 2', prefix = '1 2 3');"
        "CREATE TABLE search_metadata(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "INSERT INTO search_identifier_prefix VALUES (1, '');"
        "INSERT INTO search_item VALUES (1700000001, 1, 'old', 'apricot\n\n\n\n\n');"
        "INSERT INTO search_text(rowid, content_description) VALUES (1700000001, 'apricot');"
        "INSERT INTO search_metadata VALUES ('token', '9');"
        "PRAGMA user_version = 5;" },
    // Every word in one table, a common word's whole list read per search.
    { "one_word_table",
        "CREATE TABLE search_identifier_prefix(id INTEGER PRIMARY KEY, prefix TEXT NOT NULL UNIQUE);"
        "CREATE TABLE search_item(key INTEGER PRIMARY KEY, prefix INTEGER, name TEXT, UNIQUE (prefix, name));"
        "CREATE INDEX search_item_removed ON search_item(key) WHERE prefix IS NULL;"
        "CREATE TABLE search_row_counts(kept INTEGER NOT NULL, removed INTEGER NOT NULL);"
        "INSERT INTO search_row_counts VALUES (1, 0);"
        "CREATE VIRTUAL TABLE search_text USING fts5(content_description, title, display_name, creator, kind, url,"
        " content = '', columnsize = 0, tokenize = 'unicode61 remove_diacritics 2', prefix = '1 2 3');"
        "CREATE TABLE search_metadata(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "INSERT INTO search_identifier_prefix VALUES (1, '');"
        "INSERT INTO search_item VALUES (1700000001, 1, 'old');"
        "INSERT INTO search_text(rowid, content_description) VALUES (1700000001, 'apricot');"
        "INSERT INTO search_metadata VALUES ('token', '9');"
        "PRAGMA user_version = 6;" },
    // Each row's creator and kind in its part's word lists.
    { "creator_and_kind_per_row",
        "CREATE TABLE search_identifier_prefix(id INTEGER PRIMARY KEY, prefix TEXT NOT NULL UNIQUE);"
        "CREATE TABLE search_item(key INTEGER PRIMARY KEY, prefix INTEGER, name TEXT, UNIQUE (prefix, name));"
        "CREATE INDEX search_item_removed ON search_item(key) WHERE prefix IS NULL;"
        "CREATE TABLE search_row_counts(kept INTEGER NOT NULL, removed INTEGER NOT NULL);"
        "INSERT INTO search_row_counts VALUES (1, 0);"
        "CREATE TABLE search_part(id INTEGER PRIMARY KEY AUTOINCREMENT, first_key INTEGER NOT NULL UNIQUE,"
        " rows INTEGER NOT NULL, last_key INTEGER NOT NULL);"
        "INSERT INTO search_part VALUES (1, -9223372036854775808, 1, 1700000001);"
        "CREATE VIRTUAL TABLE search_text_1 USING fts5(content_description, title, display_name, creator, kind, url,"
        " content = '', columnsize = 0, tokenize = 'unicode61 remove_diacritics 2', prefix = '1 2 3');"
        "CREATE TABLE search_metadata(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "INSERT INTO search_identifier_prefix VALUES (1, '');"
        "INSERT INTO search_item VALUES (1700000001, 1, 'old');"
        "INSERT INTO search_text_1(rowid, content_description, kind) VALUES (1700000001, 'apricot', 'Text');"
        "INSERT INTO search_metadata VALUES ('token', '9');"
        "PRAGMA user_version = 7;" },
};

class EarlierLayoutTest
    : public SearchIndexFileTest
    , public testing::WithParamInterface<EarlierLayout> {};

TEST_P(EarlierLayoutTest, IsMadeAnewForTheIndexerToRefill)
{
    {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(file().c_str(), &handle), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(handle, GetParam().sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
        sqlite3_close(handle);
    }
    auto index = SqliteSearchIndex::open(file());
    ASSERT_TRUE(index) << index.error().message;
    EXPECT_EQ(*(*index)->count(), 0u);
    EXPECT_EQ(*(*index)->metadata(QStringLiteral("token")), std::nullopt);
    EXPECT_THAT(found(**index, QStringLiteral("apri")), IsEmpty());
    ASSERT_TRUE((*index)->indexItems({ item("a", QStringLiteral("apricot"), at(1)), item("b", QStringLiteral("apricot"), at(2)) }));
    EXPECT_THAT(found(**index, QStringLiteral("apri")), ElementsAre("b", "a"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, EarlierLayoutTest, testing::ValuesIn(kEarlierLayouts),
    [](const auto& row) { return std::string(row.param.name); });

// A rebuild is one transaction: the index's own reader finds the old items
// until it commits, then exactly the new ones; an abandoned one changes
// nothing, and no other write joins it.
TEST_F(SearchIndexFileTest, ARebuildReplacesEverythingAtItsCommitOnly)
{
    auto opened = SqliteSearchIndex::open(file());
    ASSERT_TRUE(opened) << opened.error().message;
    SqliteSearchIndex& index = **opened;
    ASSERT_TRUE(index.apply({ .items = { item("a", QStringLiteral("apricot"), at(1)), item("b", QStringLiteral("banana"), at(2)) },
        .deletedIdentifiers = { QStringLiteral("b") },
        .metadata = { { QStringLiteral("token"), QStringLiteral("7") } } }));

    {
        auto abandoned = index.startRebuild();
        ASSERT_TRUE(abandoned) << abandoned.error().message;
        ASSERT_TRUE((*abandoned)->add({ item("c", QStringLiteral("cherry"), at(3)) }));
    }
    EXPECT_THAT(found(index, QStringLiteral("apricot")), ElementsAre("a"));
    EXPECT_THAT(found(index, QStringLiteral("cherry")), IsEmpty());

    auto rebuild = index.startRebuild();
    ASSERT_TRUE(rebuild) << rebuild.error().message;
    ASSERT_TRUE((*rebuild)->add({ item("c", QStringLiteral("cherry"), at(3)), item("a", QStringLiteral("avocado"), at(1)) }));
    ASSERT_TRUE((*rebuild)->add({ item("d", QStringLiteral("damson"), at(4)) }));
    EXPECT_THAT(found(index, QStringLiteral("a")), ElementsAre("a")) << "the old index until the commit";
    EXPECT_EQ(*index.count(), 1u);
    EXPECT_FALSE(index.indexItems({ item("e", QStringLiteral("elderberry"), at(5)) })) << "a write beside the rebuild";
    ASSERT_TRUE((*rebuild)->commit({ { QStringLiteral("token"), QStringLiteral("9") } }));

    EXPECT_THAT(found(index, QStringLiteral("a")), ElementsAre("a"));
    EXPECT_THAT(found(index, QStringLiteral("apricot")), IsEmpty());
    EXPECT_THAT(found(index, QStringLiteral("d")), ElementsAre("d"));
    EXPECT_THAT(found(index, QStringLiteral("elder")), IsEmpty());
    EXPECT_EQ(*index.count(), 3u);
    EXPECT_EQ(*index.metadata(QStringLiteral("token")), QStringLiteral("9"));
    EXPECT_FALSE((*rebuild)->add({ item("f", QStringLiteral("fig"), at(6)) })) << "the rebuild has ended";
    ASSERT_TRUE(index.indexItems({ item("e", QStringLiteral("elderberry"), at(5)) }));
    EXPECT_THAT(found(index, QStringLiteral("elder")), ElementsAre("e"));
}

// A rebuild's one transaction fills the log with the whole new index; the
// log does not keep that size once it has been copied into the file.
TEST_F(SearchIndexFileTest, TheLogShrinksBackAfterALargeRebuild)
{
    auto opened = SqliteSearchIndex::open(file());
    ASSERT_TRUE(opened) << opened.error().message;
    auto rebuild = (*opened)->startRebuild();
    ASSERT_TRUE(rebuild) << rebuild.error().message;
    std::mt19937 random(3);
    std::vector<SearchableItem> items;
    for (int i = 0; i < 30000; ++i) {
        const std::string identifier = "i" + std::to_string(i);
        items.push_back(item(identifier.c_str(), QStringLiteral("note %1 %2 %3").arg(random()).arg(random()).arg(random()), at(i)));
    }
    ASSERT_TRUE((*rebuild)->add(items));
    ASSERT_TRUE((*rebuild)->commit({}));
    std::filesystem::path log = file();
    log += "-wal";
    EXPECT_GT(std::filesystem::file_size(log), 4u << 20) << "the rebuild filled the log past the limit";
    // The next write starts the log over, at the limit.
    ASSERT_TRUE((*opened)->indexItems({ item("after", QStringLiteral("after"), at(40000)) }));
    EXPECT_LE(std::filesystem::file_size(log), 4u << 20);
}

TEST_F(SearchIndexFileTest, ReplacesADamagedFileWithAnEmptyIndex)
{
    {
        std::ofstream garbage(file(), std::ios::binary);
        garbage << std::string(8192, 'x');
    }
    auto index = SqliteSearchIndex::open(file());
    ASSERT_TRUE(index) << index.error().message;
    EXPECT_EQ(*(*index)->count(), 0u);
    ASSERT_TRUE((*index)->indexItems({ item("a", QStringLiteral("apricot"), at(1)) }));
    EXPECT_THAT(found(**index, QStringLiteral("apricot")), ElementsAre("a"));
}

} // namespace
} // namespace Platform
