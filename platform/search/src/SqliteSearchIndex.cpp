#include <Platform/SqliteSearchIndex.h>

#include "SearchDatabase.h"
#include "SearchIndexFile.h"
#include "SearchTokenizer.h"

#include <QStringList>

#include <array>
#include <limits>
#include <map>
#include <set>
#include <string>

namespace Platform {

using detail::SearchDatabase;
using detail::SearchStatement;
using detail::SearchTokenizer;
using detail::SearchTransaction;

namespace {

constexpr int kSchemaVersion = 2;

// Row keys: a dated item's key is its date in microseconds (the next free
// one after it on a tie); undated items take keys below every date, so they
// come last in "newest first".
constexpr std::int64_t kUndatedFloor = std::numeric_limits<std::int64_t>::min() / 2;
constexpr std::int64_t kDatedFloor = kUndatedFloor / 2;

// The FTS5 table keeps no copy of the text (contentless, no column sizes:
// results are ordered by row key, never ranked); `search_item` ties each row
// key to the caller's identifier and keeps the distinct tokens of each of the
// row's columns, which removing the row from a contentless table needs. The prefix tables answer
// the one- to three-letter terms typed first without merging every matching
// word's list.
// FTS5 holds a transaction's new terms in memory up to 'hashsize' bytes
// before it writes them out as a segment; 16 MB instead of 1 MB lets a
// rebuild's large transactions make a few big segments rather than many
// small ones to merge. Only a large transaction gets near it.
const char* const kCreateSchema = R"sql(
CREATE TABLE IF NOT EXISTS search_item(
    key INTEGER PRIMARY KEY,
    identifier TEXT NOT NULL UNIQUE,
    tokens TEXT NOT NULL);
CREATE VIRTUAL TABLE IF NOT EXISTS search_text USING fts5(
    title, display_name, content_description, creator, kind, url,
    content = '', columnsize = 0,
    tokenize = 'unicode61 remove_diacritics 2', prefix = '1 2 3');
CREATE TABLE IF NOT EXISTS search_metadata(key TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO search_text(search_text, rank) VALUES ('hashsize', 16777216);
)sql";

const char* const kDropSchema = R"sql(
DROP TABLE IF EXISTS search_item;
DROP TABLE IF EXISTS search_text;
DROP TABLE IF EXISTS search_metadata;
)sql";

Result<int> schemaVersion(SearchDatabase& database)
{
    auto statement = database.statement("PRAGMA user_version");
    TOLVAN_TRY(statement);
    auto row = (*statement)->step();
    TOLVAN_TRY(row);
    const int version = *row ? static_cast<int>((*statement)->integer(0)) : 0;
    (*statement)->reset();
    return version;
}

// The index is derived from the store, so a schema of another version is
// dropped and made anew; the indexer then rebuilds it.
Status prepareSchema(SearchDatabase& database)
{
    std::lock_guard lock(database.mutex());
    auto version = schemaVersion(database);
    TOLVAN_TRY(version);
    // Nothing to write for an index already in shape: opening stays read-only.
    if (*version == kSchemaVersion)
        return {};
    if (*version != 0) {
        TOLVAN_TRY(database.execute(kDropSchema));
    }
    TOLVAN_TRY(database.execute(kCreateSchema));
    const std::string setVersion = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
    return database.execute(setVersion.c_str());
}

Result<std::shared_ptr<SearchDatabase>> openWriter(const std::filesystem::path& file)
{
    TOLVAN_TRY(detail::makePrivateIndexFile(file));
    auto database = SearchDatabase::open(file.string(), SearchDatabase::Kind::File);
    TOLVAN_TRY(database);
    TOLVAN_TRY(prepareSchema(**database));
    TOLVAN_TRY(detail::restrictIndexCompanions(file));
    return database;
}

std::int64_t desiredKey(const SearchableAttributes& attributes)
{
    if (!attributes.contentCreationDate)
        return kUndatedFloor;
    const std::int64_t micros = attributes.contentCreationDate->time_since_epoch().count();
    return micros < kDatedFloor ? kDatedFloor : micros;
}

struct IndexedRow {
    std::int64_t key;
    QString tokens;
};

Result<std::optional<IndexedRow>> rowOf(SearchDatabase& database, const QString& identifier)
{
    auto statement = database.statement("SELECT key, tokens FROM search_item WHERE identifier = ?1");
    TOLVAN_TRY(statement);
    (*statement)->bindText(1, identifier);
    auto row = (*statement)->step();
    TOLVAN_TRY(row);
    std::optional<IndexedRow> found;
    if (*row)
        found = IndexedRow { (*statement)->integer(0), (*statement)->text(1) };
    (*statement)->reset();
    return found;
}

// The FTS rows one update adds, by row key. FTS5 writes its pending terms
// out as a segment of their own whenever a row key is not above the one
// before, and the walk of the store goes newest first, so the rows are kept
// here and written in ascending key order once the update's other rows are
// done.
using PendingTexts = std::map<std::int64_t, std::array<std::optional<QString>, 6>>;

// A contentless table forgets a row through the tokens each column was
// indexed under (each once is enough: their positions do not matter). A row
// added by the same update is still pending and is only dropped.
Status removeRow(SearchDatabase& database, const IndexedRow& row, PendingTexts& pending)
{
    if (pending.erase(row.key) == 0) {
        auto forget = database.statement("INSERT INTO search_text(search_text, rowid, title, display_name, "
                                          "content_description, creator, kind, url) VALUES ('delete', ?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        TOLVAN_TRY(forget);
        (*forget)->bindInteger(1, row.key);
        const QStringList columns = row.tokens.split(QLatin1Char('\n'));
        for (int column = 0; column < 6; ++column)
            (*forget)->bindText(column + 2, column < columns.size() ? columns[column] : QString());
        TOLVAN_TRY((*forget)->run());
    }
    auto statement = database.statement("DELETE FROM search_item WHERE key = ?1");
    TOLVAN_TRY(statement);
    (*statement)->bindInteger(1, row.key);
    return (*statement)->run();
}

// True when every phrase found in `covered` is found in `covering` too: its
// tokens are the start of `covering`'s, the last one possibly cut short (a
// title made from the start of the content).
bool isCoveredBy(const std::vector<std::string>& covered, const std::vector<std::string>& covering)
{
    if (covered.empty() || covered.size() > covering.size())
        return covered.empty();
    for (std::size_t index = 0; index + 1 < covered.size(); ++index) {
        if (covered[index] != covering[index])
            return false;
    }
    return covering[covered.size() - 1].starts_with(covered.back());
}

// The text columns in the table's order, and the distinct tokens of them all.
struct IndexedText {
    std::array<std::optional<QString>, 6> columns;
    QString tokens;
};

IndexedText indexedText(const SearchTokenizer& tokenizer, const SearchableAttributes& attributes)
{
    IndexedText text { { attributes.title, attributes.displayName, attributes.contentDescription, attributes.creator,
                           attributes.kind, attributes.url },
        {} };
    std::array<std::vector<std::string>, 6> tokens;
    for (std::size_t column = 0; column < text.columns.size(); ++column) {
        if (text.columns[column])
            tokens[column] = tokenizer.tokens(*text.columns[column]);
    }
    // A title made from the content finds nothing the content does not.
    if (text.columns[0] && text.columns[2] && isCoveredBy(tokens[0], tokens[2])) {
        text.columns[0].reset();
        tokens[0].clear();
    }
    // One line per column: FTS5 keeps a token total per column, which a
    // removal given under another column would drive below zero.
    std::string joined;
    for (std::size_t column = 0; column < tokens.size(); ++column) {
        if (column > 0)
            joined += '\n';
        const std::set<std::string> distinct(tokens[column].begin(), tokens[column].end());
        bool isFirst = true;
        for (const std::string& token : distinct) {
            if (!isFirst)
                joined += ' ';
            joined += token;
            isFirst = false;
        }
    }
    text.tokens = QString::fromStdString(joined);
    return text;
}

// The first free key at or after the desired one; undated items take the
// next key after the last undated one.
Result<std::int64_t> freeKey(SearchDatabase& database, std::int64_t key)
{
    if (key == kUndatedFloor) {
        auto last = database.statement("SELECT max(key) FROM search_item WHERE key >= ?1 AND key < ?2");
        TOLVAN_TRY(last);
        (*last)->bindInteger(1, kUndatedFloor);
        (*last)->bindInteger(2, kDatedFloor);
        auto row = (*last)->step();
        TOLVAN_TRY(row);
        if (*row && !(*last)->isNull(0))
            key = (*last)->integer(0) + 1;
        (*last)->reset();
    }
    auto statement = database.statement("SELECT 1 FROM search_item WHERE key = ?1");
    TOLVAN_TRY(statement);
    while (true) {
        (*statement)->reset();
        (*statement)->bindInteger(1, key);
        auto row = (*statement)->step();
        TOLVAN_TRY(row);
        if (!*row)
            break;
        ++key;
    }
    (*statement)->reset();
    return key;
}

Status insertItem(SearchDatabase& database, const SearchTokenizer& tokenizer, const SearchableItem& item,
    PendingTexts& pending)
{
    auto existing = rowOf(database, item.uniqueIdentifier);
    TOLVAN_TRY(existing);
    if (*existing) {
        TOLVAN_TRY(removeRow(database, **existing, pending));
    }
    auto key = freeKey(database, desiredKey(item.attributes));
    TOLVAN_TRY(key);
    IndexedText text = indexedText(tokenizer, item.attributes);
    auto itemRow = database.statement("INSERT INTO search_item(key, identifier, tokens) VALUES (?1, ?2, ?3)");
    TOLVAN_TRY(itemRow);
    (*itemRow)->bindInteger(1, *key);
    (*itemRow)->bindText(2, item.uniqueIdentifier);
    (*itemRow)->bindText(3, text.tokens);
    TOLVAN_TRY((*itemRow)->run());
    pending.insert_or_assign(*key, std::move(text.columns));
    return {};
}

Status writeTexts(SearchDatabase& database, const PendingTexts& pending)
{
    for (const auto& [key, columns] : pending) {
        auto textRow = database.statement("INSERT INTO search_text(rowid, title, display_name, content_description, creator, "
                                          "kind, url) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        TOLVAN_TRY(textRow);
        (*textRow)->bindInteger(1, key);
        for (std::size_t column = 0; column < columns.size(); ++column)
            (*textRow)->bindOptionalText(static_cast<int>(column) + 2, columns[column]);
        TOLVAN_TRY((*textRow)->run());
    }
    return {};
}

Status setMetadata(SearchDatabase& database, const QString& key, const QString& value)
{
    auto statement = database.statement("INSERT INTO search_metadata(key, value) VALUES (?1, ?2) "
                                        "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    TOLVAN_TRY(statement);
    (*statement)->bindText(1, key);
    (*statement)->bindText(2, value);
    return (*statement)->run();
}

} // namespace

Result<std::unique_ptr<SqliteSearchIndex>> SqliteSearchIndex::open(const std::filesystem::path& file)
{
    if (!file.has_filename())
        return searchIndexError(SearchIndexErrorCode::Io, "the search index needs a file path");
    auto writer = openWriter(file);
    if (!writer && hasCode(writer.error(), SearchIndexErrorCode::Damaged)) {
        // Derived data: a damaged file is replaced, and the indexer refills it.
        TOLVAN_TRY(detail::removeIndexFiles(file));
        writer = openWriter(file);
    }
    TOLVAN_TRY(writer);
    auto reader = SearchDatabase::open(file.string(), SearchDatabase::Kind::File);
    TOLVAN_TRY(reader);
    TOLVAN_TRY((*reader)->execute("PRAGMA query_only = 1"));
    return make(std::move(*writer), std::move(*reader));
}

Result<std::unique_ptr<SqliteSearchIndex>> SqliteSearchIndex::make(std::shared_ptr<SearchDatabase> writer,
    std::shared_ptr<SearchDatabase> reader)
{
    auto tokenizer = SearchTokenizer::make(writer->handle());
    TOLVAN_TRY(tokenizer);
    return std::unique_ptr<SqliteSearchIndex>(
        new SqliteSearchIndex(std::move(writer), std::move(reader), std::move(*tokenizer)));
}

Result<std::unique_ptr<SqliteSearchIndex>> SqliteSearchIndex::openInMemory()
{
    auto database = SearchDatabase::open({}, SearchDatabase::Kind::Memory);
    TOLVAN_TRY(database);
    TOLVAN_TRY(prepareSchema(**database));
    return make(*database, *database);
}

SqliteSearchIndex::SqliteSearchIndex(std::shared_ptr<SearchDatabase> writer, std::shared_ptr<SearchDatabase> reader,
    std::unique_ptr<detail::SearchTokenizer> tokenizer)
    : m_writer(std::move(writer))
    , m_reader(std::move(reader))
    , m_tokenizer(std::move(tokenizer))
{
}

SqliteSearchIndex::~SqliteSearchIndex()
{
    // The tokenizer belongs to the writer's FTS5: it goes first.
    m_tokenizer.reset();
}

std::optional<QString> SqliteSearchIndex::prefixPhraseExpression(const QString& term)
{
    QString phrase;
    phrase.reserve(term.size() + 3);
    bool hasWord = false;
    phrase += QLatin1Char('"');
    for (QChar character : term) {
        if (character == QLatin1Char('"')) {
            phrase += QLatin1String("\"\"");
            continue;
        }
        // A NUL would end the expression early inside SQLite; control
        // characters separate words like blanks do.
        if (character.category() == QChar::Other_Control) {
            phrase += QLatin1Char(' ');
            continue;
        }
        hasWord = hasWord || character.isLetterOrNumber() || character.category() == QChar::Other_PrivateUse;
        phrase += character;
    }
    phrase += QLatin1String("\"*");
    if (!hasWord)
        return std::nullopt;
    return phrase;
}

Status SqliteSearchIndex::apply(const SearchIndexUpdate& update)
{
    std::lock_guard lock(m_writer->mutex());
    SearchTransaction transaction(*m_writer);
    TOLVAN_TRY(transaction.begin());
    PendingTexts pending;
    for (const SearchableItem& item : update.items) {
        TOLVAN_TRY(insertItem(*m_writer, *m_tokenizer, item, pending));
    }
    for (const QString& identifier : update.deletedIdentifiers) {
        auto row = rowOf(*m_writer, identifier);
        TOLVAN_TRY(row);
        if (*row) {
            TOLVAN_TRY(removeRow(*m_writer, **row, pending));
        }
    }
    TOLVAN_TRY(writeTexts(*m_writer, pending));
    for (const auto& [key, value] : update.metadata) {
        TOLVAN_TRY(setMetadata(*m_writer, key, value));
    }
    return transaction.commit();
}

Status SqliteSearchIndex::deleteAll()
{
    std::lock_guard lock(m_writer->mutex());
    SearchTransaction transaction(*m_writer);
    TOLVAN_TRY(transaction.begin());
    for (const char* sql : { "INSERT INTO search_text(search_text) VALUES ('delete-all')", "DELETE FROM search_item",
             "DELETE FROM search_metadata" }) {
        auto statement = m_writer->statement(sql);
        TOLVAN_TRY(statement);
        TOLVAN_TRY((*statement)->run());
    }
    return transaction.commit();
}

Result<std::vector<QString>> SqliteSearchIndex::search(const QString& term, std::size_t limit)
{
    std::vector<QString> identifiers;
    const std::optional<QString> expression = prefixPhraseExpression(term);
    if (!expression || limit == 0)
        return identifiers;
    std::lock_guard lock(m_reader->mutex());
    // Newest first is the FTS table's own descending row order, so the
    // limit stops the scan after `limit` hits.
    auto statement = m_reader->statement("SELECT i.identifier FROM search_text AS t JOIN search_item AS i ON i.key = t.rowid "
                                         "WHERE search_text MATCH ?1 ORDER BY t.rowid DESC LIMIT ?2");
    TOLVAN_TRY(statement);
    (*statement)->bindText(1, *expression);
    (*statement)->bindInteger(2, static_cast<std::int64_t>(std::min<std::size_t>(limit, std::numeric_limits<std::int64_t>::max())));
    while (true) {
        auto row = (*statement)->step();
        TOLVAN_TRY(row);
        if (!*row)
            break;
        identifiers.push_back((*statement)->text(0));
    }
    (*statement)->reset();
    return identifiers;
}

Result<std::size_t> SqliteSearchIndex::count()
{
    std::lock_guard lock(m_reader->mutex());
    auto statement = m_reader->statement("SELECT count(*) FROM search_item");
    TOLVAN_TRY(statement);
    auto row = (*statement)->step();
    TOLVAN_TRY(row);
    const auto counted = static_cast<std::size_t>((*statement)->integer(0));
    (*statement)->reset();
    return counted;
}

Result<std::optional<QString>> SqliteSearchIndex::metadata(const QString& key)
{
    std::lock_guard lock(m_reader->mutex());
    auto statement = m_reader->statement("SELECT value FROM search_metadata WHERE key = ?1");
    TOLVAN_TRY(statement);
    (*statement)->bindText(1, key);
    auto row = (*statement)->step();
    TOLVAN_TRY(row);
    std::optional<QString> value;
    if (*row)
        value = (*statement)->text(0);
    (*statement)->reset();
    return value;
}

} // namespace Platform
