#include <Platform/SqliteSearchIndex.h>

#include "SearchConnection.h"
#include "SearchIndexFile.h"
#include "SearchTokenizer.h"

#include <QByteArray>

#include <algorithm>
#include <functional>
#include <array>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace Platform {

using detail::SearchTokenizer;

namespace {

constexpr int kSchemaVersion = 8;

// Row keys: a dated item's key is its date in whole seconds (the next free
// one after it on a tie); undated items take keys below every date, so they
// come last in "newest first". FTS5 keeps each word's list of rows as
// differences between row keys, one varint each: microseconds made every
// difference four or five bytes, where seconds between copies mostly take
// one or two.
constexpr std::int64_t kUndatedFloor = std::numeric_limits<std::int64_t>::min() / 2;
constexpr std::int64_t kDatedFloor = kUndatedFloor / 2;

// The FTS5 table keeps no copy of the text (contentless, no column sizes:
// results are ordered by row key, never ranked); `search_item` ties each row
// key to the caller's identifier. SQLite's FTS5 here forgets a row of a
// contentless table only when given the row's words again, and keeping them
// took a third of the index: a removed or replaced item's row instead keeps
// its key with the identifier cleared, so searches (which join the
// identifier) pass over its words and no later item takes the key and them;
// once such rows hold a quarter of the keys, the indexer rebuilds the index
// from the store (needsRebuild), which drops them. The
// prefix tables answer the one- to three-letter terms typed first without
// merging every matching word's list; each length pays for its bytes (with
// one or two only, a three-letter term reads ten to thirty times longer).
// Positions are kept (FTS5's full detail): a term of several words is a
// phrase, which FTS5 answers from positions only.
// The content goes first: each word's entry for a row names its column only
// when that is not the first, and most words of most items are content.
// Searches never name a column, so the order is free; with the title first
// it cost two bytes per entry, a quarter of the word lists.
// An item's creator and kind are not in the parts' tables: most items share
// them with thousands of others (one application, five kinds), and each row
// paid for them in every word list of theirs, a third of a short text's
// index. Each pair is kept once, as a row of the small FTS5 table
// `search_tag_text`, and a row names its pair by that row's id
// (`search_item.tag`); a search adds the newest rows of every pair whose
// words match to the parts' hits. FTS5 matches a phrase within one column
// only, so the rows found are those a row holding the pair's words would
// have given.
// Identifiers share long beginnings (a store's address, an entity name): a
// row keeps what follows the last '/', each beginning is kept once in
// `search_identifier_prefix`.
// FTS5 holds a transaction's new terms in memory up to 'hashsize' bytes
// before it writes them out as a segment; 16 MB instead of 1 MB lets a
// rebuild's one transaction make a few big segments rather than many small
// ones to merge. Only a large transaction gets near it.
// The words are kept in parts, one FTS5 table each (`search_text_<id>`),
// each holding the rows of one range of keys (`search_part`: from its
// `first_key` up to the next part's; the lowest part also takes every key
// below): FTS5 answers a prefix longer than its prefix tables by merging the
// lists of every matching word in the table before it hands out the first
// row, so a word that every item holds cost a walk of every item however
// few are shown. A search asks the parts newest first until it has its
// limit, so such a word reads the newest part's list or two. A new part
// starts above the newest once that holds kPartRows rows.
const char* const kCreateSchema = R"sql(
CREATE TABLE IF NOT EXISTS search_identifier_prefix(
    id INTEGER PRIMARY KEY,
    prefix TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS search_item(
    key INTEGER PRIMARY KEY,
    prefix INTEGER,
    name TEXT,
    tag INTEGER,
    UNIQUE (prefix, name));
CREATE INDEX IF NOT EXISTS search_item_removed ON search_item(key) WHERE prefix IS NULL;
CREATE INDEX IF NOT EXISTS search_item_tag ON search_item(tag) WHERE tag IS NOT NULL;
CREATE VIRTUAL TABLE IF NOT EXISTS search_tag_text USING fts5(creator, kind,
    tokenize = 'unicode61 remove_diacritics 2');
CREATE TABLE IF NOT EXISTS search_row_counts(kept INTEGER NOT NULL, removed INTEGER NOT NULL);
INSERT INTO search_row_counts SELECT 0, 0 WHERE NOT EXISTS (SELECT 1 FROM search_row_counts);
CREATE TABLE IF NOT EXISTS search_part(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    first_key INTEGER NOT NULL UNIQUE,
    rows INTEGER NOT NULL,
    last_key INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS search_metadata(key TEXT PRIMARY KEY, value TEXT NOT NULL);
)sql";

// One part's table; its name is made of the part's id only.
std::string partTable(std::int64_t id)
{
    return "search_text_" + std::to_string(id);
}

std::string createPartTable(std::int64_t id)
{
    const std::string table = partTable(id);
    return "CREATE VIRTUAL TABLE " + table + " USING fts5("
           "content_description, title, display_name, url, "
           "content = '', columnsize = 0, "
           "tokenize = 'unicode61 remove_diacritics 2', prefix = '1 2 3');"
           "INSERT INTO " + table + "(" + table + ", rank) VALUES ('hashsize', 16777216);";
}

// A part's rows, about 100 KB of word lists per 1,000 short texts: a common
// word's list in the newest part is read in a few milliseconds, and a rare
// word costs one lookup per part.
constexpr std::int64_t kPartRows = 1 << 16;
// The lowest part's first key: it takes every key below the others.
constexpr std::int64_t kLowestPartKey = std::numeric_limits<std::int64_t>::min();

Result<int> schemaVersion(SqliteConnection& database)
{
    auto statement = database.cached("PRAGMA user_version");
    TOLVAN_TRY(statement);
    auto version = singleValue<qint64>(**statement);
    TOLVAN_TRY(version);
    return static_cast<int>(version->value_or(0));
}

// Makes the tables of a new index; an index already in shape is left as it
// is, so that opening stays read-only.
Status prepareSchema(SqliteConnection& database)
{
    std::lock_guard lock(database.mutex());
    auto version = schemaVersion(database);
    TOLVAN_TRY(version);
    if (*version == kSchemaVersion)
        return {};
    TOLVAN_TRY(database.execute(kCreateSchema));
    const std::string setVersion = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
    return database.execute(setVersion);
}

Result<std::shared_ptr<SqliteConnection>> openIndexFile(const std::filesystem::path& file)
{
    TOLVAN_TRY(detail::makePrivateIndexFile(file));
    return detail::openSearchConnection(file.string(), detail::SearchConnectionKind::File);
}

// The index is derived from the store, so a file of another layout is
// replaced by a new one (which takes this layout's file settings too); the
// indexer then rebuilds it.
Result<std::shared_ptr<SqliteConnection>> openWriter(const std::filesystem::path& file)
{
    auto database = openIndexFile(file);
    TOLVAN_TRY(database);
    auto version = schemaVersion(**database);
    TOLVAN_TRY(version);
    if (*version != 0 && *version != kSchemaVersion) {
        database->reset();
        TOLVAN_TRY(detail::removeIndexFiles(file));
        database = openIndexFile(file);
        TOLVAN_TRY(database);
    }
    TOLVAN_TRY(prepareSchema(**database));
    TOLVAN_TRY(detail::restrictIndexCompanions(file));
    return database;
}

std::int64_t desiredKey(const SearchableAttributes& attributes)
{
    if (!attributes.contentCreationDate)
        return kUndatedFloor;
    const std::int64_t seconds
        = std::chrono::floor<std::chrono::seconds>(*attributes.contentCreationDate).time_since_epoch().count();
    return seconds < kDatedFloor ? kDatedFloor : seconds;
}

// An identifier as the index keeps it, UTF-8: up to and including the last
// '/', and the rest.
struct IdentifierParts {
    QByteArray prefix;
    QByteArray name;
};

IdentifierParts identifierParts(const QString& identifier)
{
    const QByteArray utf8 = identifier.toUtf8();
    const qsizetype cut = utf8.lastIndexOf('/') + 1;
    return { utf8.left(cut), utf8.mid(cut) };
}

// The key of the identifier's row; a removed row has no identifier.
Result<std::optional<std::int64_t>> rowOf(SqliteConnection& database, const IdentifierParts& identifier)
{
    auto statement = database.cached("SELECT i.key FROM search_identifier_prefix AS p "
                                     "JOIN search_item AS i ON i.prefix = p.id WHERE p.prefix = ?1 AND i.name = ?2");
    TOLVAN_TRY(statement);
    (*statement)->bindUtf8(1, identifier.prefix);
    (*statement)->bindUtf8(2, identifier.name);
    return firstRow(**statement, [](const SqliteRow& row) { return static_cast<std::int64_t>(row.integer(0)); });
}

// The text attributes as UTF-8: title, display name, content, creator, kind
// and address. The creator and kind are the row's tag, the others go to its
// part's table.
using Columns = std::array<std::optional<QByteArray>, 6>;
constexpr std::size_t kCreatorColumn = 3;
constexpr std::size_t kKindColumn = 4;

// The FTS rows one update adds, by row key. FTS5 writes its pending terms
// out as a segment of their own whenever a row key is not above the one
// before, and the walk of the store goes newest first, so the rows are kept
// here and written in ascending key order once the update's other rows are
// done.
using PendingTexts = std::map<std::int64_t, Columns>;

// Rows of items, and removed rows whose words are still in the FTS table;
// also what an update changes of them.
struct RowCounts {
    std::int64_t kept { 0 };
    std::int64_t removed { 0 };
};

// A removed row keeps its key, its identifier cleared, while its words stay
// in the FTS table (see the schema). A row added by the same update has no
// words yet: it is dropped, and its key is free again.
Status removeRow(SqliteConnection& database, std::int64_t key, PendingTexts& pending, RowCounts& change)
{
    const bool isPending = pending.erase(key) > 0;
    --change.kept;
    if (!isPending)
        ++change.removed;
    auto statement = database.cached(isPending ? "DELETE FROM search_item WHERE key = ?1"
                                               : "UPDATE search_item SET prefix = NULL, name = NULL, tag = NULL WHERE key = ?1");
    TOLVAN_TRY(statement);
    (*statement)->bindInteger(1, key);
    return stepUntilDone(**statement);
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

// True when `title` is the start of `content` with each run of ASCII blanks
// in `content` taken as one space and those at its start skipped: then every
// token of the title is a token of the content at the same place, the last
// one possibly cut short, which is what isCoveredBy finds from the tokens.
// A title made from the content's start passes this without being
// tokenized; any other title is left to the tokens.
bool startsCollapsedText(QByteArrayView content, QByteArrayView title)
{
    const auto isBlank = [](char character) { return character == ' ' || (character >= '\t' && character <= '\r'); };
    qsizetype at = 0;
    while (at < content.size() && isBlank(content[at]))
        ++at;
    for (const char character : title) {
        if (at >= content.size())
            return false;
        if (character == ' ' && isBlank(content[at])) {
            while (at < content.size() && isBlank(content[at]))
                ++at;
            continue;
        }
        if (content[at] != character)
            return false;
        ++at;
    }
    return true;
}

// The text columns as they are indexed.
Columns indexedColumns(const SearchTokenizer& tokenizer, const SearchableAttributes& attributes)
{
    Columns columns;
    const std::array<const std::optional<QString>*, 6> attributeColumns { &attributes.title, &attributes.displayName,
        &attributes.contentDescription, &attributes.creator, &attributes.kind, &attributes.url };
    for (std::size_t column = 0; column < columns.size(); ++column) {
        if (*attributeColumns[column])
            columns[column] = (*attributeColumns[column])->toUtf8();
    }
    // A title made from the content finds nothing the content does not.
    if (columns[0] && columns[2]
        && (startsCollapsedText(*columns[2], *columns[0])
            || isCoveredBy(tokenizer.tokens(*columns[0]), tokenizer.tokens(*columns[2]))))
        columns[0].reset();
    return columns;
}

// The key an undated item starts from: the one after the last undated one.
Result<std::int64_t> firstUndatedKey(SqliteConnection& database)
{
    auto last = database.cached("SELECT max(key) FROM search_item WHERE key >= ?1 AND key < ?2");
    TOLVAN_TRY(last);
    (*last)->bindInteger(1, kUndatedFloor);
    (*last)->bindInteger(2, kDatedFloor);
    auto largest = singleValue<qint64>(**last);
    TOLVAN_TRY(largest);
    return *largest ? **largest + 1 : kUndatedFloor;
}

// The id of an identifier's beginning, added when new; remembered for the
// rest of the update (whose transaction it belongs to).
using PrefixIds = std::map<QByteArray, std::int64_t>;

Result<std::int64_t> prefixId(SqliteConnection& database, const QByteArray& prefix, PrefixIds& known)
{
    if (auto found = known.find(prefix); found != known.end())
        return found->second;
    auto add = database.cached("INSERT OR IGNORE INTO search_identifier_prefix(prefix) VALUES (?1)");
    TOLVAN_TRY(add);
    (*add)->bindUtf8(1, prefix);
    TOLVAN_TRY(stepUntilDone(**add));
    auto read = database.cached("SELECT id FROM search_identifier_prefix WHERE prefix = ?1");
    TOLVAN_TRY(read);
    (*read)->bindUtf8(1, prefix);
    auto id = singleValue<qint64>(**read);
    TOLVAN_TRY(id);
    if (!*id)
        return searchIndexError(SearchIndexErrorCode::Sqlite, "an identifier's beginning was not kept");
    known.emplace(prefix, **id);
    return **id;
}

// A row's creator and kind; the id of each pair, added when new, is
// remembered for the rest of the update (whose transaction it belongs to).
using Tag = std::pair<std::optional<QByteArray>, std::optional<QByteArray>>;
using TagIds = std::map<Tag, std::int64_t>;

void bindOptionalUtf8(SqliteStatement& statement, int index, const std::optional<QByteArray>& text)
{
    if (text)
        statement.bindUtf8(index, *text);
    else
        statement.bindNull(index);
}

Result<std::optional<std::int64_t>> tagId(SqliteConnection& database, const Tag& tag, TagIds& known)
{
    if (!tag.first && !tag.second)
        return std::optional<std::int64_t>();
    if (auto found = known.find(tag); found != known.end())
        return std::optional<std::int64_t>(found->second);
    // A scan: a store holds a few pairs for each application.
    auto read = database.cached("SELECT rowid FROM search_tag_text WHERE creator IS ?1 AND kind IS ?2");
    TOLVAN_TRY(read);
    bindOptionalUtf8(**read, 1, tag.first);
    bindOptionalUtf8(**read, 2, tag.second);
    auto id = singleValue<qint64>(**read);
    TOLVAN_TRY(id);
    if (!*id) {
        auto add = database.cached("INSERT INTO search_tag_text(creator, kind) VALUES (?1, ?2)");
        TOLVAN_TRY(add);
        bindOptionalUtf8(**add, 1, tag.first);
        bindOptionalUtf8(**add, 2, tag.second);
        TOLVAN_TRY(stepUntilDone(**add));
        *id = database.lastInsertRowId();
    }
    known.emplace(tag, **id);
    return std::optional<std::int64_t>(**id);
}

// Runs of keys known to be taken, each as [first, end): what the update (or
// the whole rebuild) has placed, so that a row whose key is taken goes past
// the run at once instead of trying each taken key again or walking the run
// in the table: items of one second by the thousand (a burst of copies, a
// fast import, a sync of another machine's burst) make one long run that
// every later second's first row would otherwise walk. A cache of what
// `search_item` holds, bounded: past kKnownRunsLimit the lowest runs are
// forgotten (the walk of the store goes in the items' order, mostly oldest
// first, so the runs still asked about are the high ones); the table still
// answers for a forgotten run, one walk each.
constexpr std::size_t kKnownRunsLimit = 1 << 16;

class TakenKeys {
public:
    // The first key at or after `desired` that is not known to be taken.
    std::int64_t firstFreeFrom(std::int64_t desired) const
    {
        auto after = m_runs.upper_bound(desired);
        if (after == m_runs.begin())
            return desired;
        const auto run = std::prev(after);
        return run->second > desired ? run->second : desired;
    }

    // Records [first, end) as taken.
    void take(std::int64_t first, std::int64_t end)
    {
        auto next = m_runs.upper_bound(first);
        if (next != m_runs.begin()) {
            const auto before = std::prev(next);
            if (before->second >= first) {
                first = before->first;
                end = std::max(end, before->second);
                m_runs.erase(before);
            }
        }
        while (next != m_runs.end() && next->first <= end) {
            end = std::max(end, next->second);
            next = m_runs.erase(next);
        }
        m_runs.emplace_hint(next, first, end);
        if (m_runs.size() > kKnownRunsLimit)
            m_runs.erase(m_runs.begin());
    }

private:
    std::map<std::int64_t, std::int64_t> m_runs;
};

// The first free key after `taken`: the end of the run of consecutive keys
// that holds it, found by stepping through the run in key order (one
// statement, however long the run). Only for a run the update has not
// placed itself (TakenKeys).
Result<std::int64_t> keyAfterRun(SqliteConnection& database, std::int64_t taken)
{
    auto run = database.cached("SELECT key FROM search_item WHERE key > ?1 ORDER BY key");
    TOLVAN_TRY(run);
    (*run)->bindInteger(1, taken);
    std::int64_t last = taken;
    while (true) {
        auto more = (*run)->step();
        if (!more) {
            (*run)->reset();
            return more.error();
        }
        if (!*more || (*run)->row().integer(0) != last + 1)
            break;
        ++last;
    }
    (*run)->reset();
    return last + 1;
}

// Adds the item's row under the first free key at or after the desired one.
// A taken key is the rare case (two items of one second, undated items):
// the row goes past the run of taken keys, known from what this update
// placed or found by one statement however long the run, so the common
// case costs one statement and the total stays linear in the rows added.
Result<std::int64_t> addItemRow(SqliteConnection& database, std::int64_t desired, std::int64_t prefix,
    const QByteArray& name, std::optional<std::int64_t> tag, TakenKeys& taken)
{
    std::int64_t key = desired;
    if (key == kUndatedFloor) {
        auto first = firstUndatedKey(database);
        TOLVAN_TRY(first);
        key = *first;
    }
    key = taken.firstFreeFrom(key);
    auto add = database.cached("INSERT INTO search_item(key, prefix, name, tag) VALUES (?1, ?2, ?3, ?4) "
                               "ON CONFLICT(key) DO NOTHING");
    TOLVAN_TRY(add);
    while (true) {
        (*add)->bindInteger(1, key);
        (*add)->bindInteger(2, prefix);
        (*add)->bindUtf8(3, name);
        if (tag)
            (*add)->bindInteger(4, *tag);
        else
            (*add)->bindNull(4);
        TOLVAN_TRY(stepUntilDone(**add));
        if (database.changes() == 1) {
            taken.take(key, key + 1);
            return key;
        }
        auto free = keyAfterRun(database, key);
        TOLVAN_TRY(free);
        taken.take(key, *free);
        key = taken.firstFreeFrom(*free);
    }
}

struct UpdateState {
    PendingTexts pending;
    PrefixIds prefixIds;
    TagIds tagIds;
    TakenKeys* takenKeys; // the update's own, or the rebuild's
    RowCounts countChange;
};

Status insertItem(SqliteConnection& database, const SearchTokenizer& tokenizer, const SearchableItem& item,
    UpdateState& state)
{
    const IdentifierParts identifier = identifierParts(item.uniqueIdentifier);
    auto existing = rowOf(database, identifier);
    TOLVAN_TRY(existing);
    if (*existing) {
        TOLVAN_TRY(removeRow(database, **existing, state.pending, state.countChange));
    }
    auto prefix = prefixId(database, identifier.prefix, state.prefixIds);
    TOLVAN_TRY(prefix);
    Columns columns = indexedColumns(tokenizer, item.attributes);
    auto tag = tagId(database, { std::exchange(columns[kCreatorColumn], std::nullopt),
        std::exchange(columns[kKindColumn], std::nullopt) }, state.tagIds);
    TOLVAN_TRY(tag);
    auto key = addItemRow(database, desiredKey(item.attributes), *prefix, identifier.name, *tag, *state.takenKeys);
    TOLVAN_TRY(key);
    ++state.countChange.kept;
    state.pending.insert_or_assign(*key, std::move(columns));
    return {};
}

// The part a key's row goes to, as the update sees it.
struct Part {
    std::int64_t id { 0 };
    std::int64_t firstKey { 0 };
    std::optional<std::int64_t> nextFirstKey; // absent for the newest part
    std::int64_t rows { 0 };
    std::int64_t lastKey { 0 };

    bool holds(std::int64_t key) const { return key >= firstKey && (!nextFirstKey || key < *nextFirstKey); }
};

Result<Part> makePart(SqliteConnection& database, std::int64_t firstKey)
{
    auto add = database.cached("INSERT INTO search_part(first_key, rows, last_key) VALUES (?1, 0, ?1)");
    TOLVAN_TRY(add);
    (*add)->bindInteger(1, firstKey);
    TOLVAN_TRY(stepUntilDone(**add));
    Part part { .id = database.lastInsertRowId(), .firstKey = firstKey, .nextFirstKey = std::nullopt, .rows = 0,
        .lastKey = firstKey };
    TOLVAN_TRY(database.execute(createPartTable(part.id)));
    return part;
}

// The part whose range holds `key`; the first one made when there is none.
Result<Part> partOf(SqliteConnection& database, std::int64_t key)
{
    auto read = database.cached("SELECT id, first_key, rows, last_key FROM search_part WHERE first_key <= ?1 "
                                "ORDER BY first_key DESC LIMIT 1");
    TOLVAN_TRY(read);
    (*read)->bindInteger(1, key);
    auto found = firstRow(**read, [](const SqliteRow& row) {
        return Part { .id = row.integer(0), .firstKey = row.integer(1), .nextFirstKey = std::nullopt, .rows = row.integer(2),
            .lastKey = row.integer(3) };
    });
    TOLVAN_TRY(found);
    if (!*found)
        return makePart(database, kLowestPartKey);
    Part part = **found;
    auto next = database.cached("SELECT min(first_key) FROM search_part WHERE first_key > ?1");
    TOLVAN_TRY(next);
    (*next)->bindInteger(1, part.firstKey);
    auto nextFirst = singleValue<qint64>(**next);
    TOLVAN_TRY(nextFirst);
    if (*nextFirst)
        part.nextFirstKey = **nextFirst;
    return part;
}

Status savePart(SqliteConnection& database, const Part& part)
{
    auto update = database.cached("UPDATE search_part SET rows = ?2, last_key = ?3 WHERE id = ?1");
    TOLVAN_TRY(update);
    (*update)->bindInteger(1, part.id);
    (*update)->bindInteger(2, part.rows);
    (*update)->bindInteger(3, part.lastKey);
    return stepUntilDone(**update);
}

// FTS5 keeps a table's new terms in memory until the transaction ends; a
// part the update has left is written out at once (a savepoint makes FTS5
// write every table's), so that a rebuild holds one part's terms at a time.
Status writeOutPendingTerms(SqliteConnection& database)
{
    TOLVAN_TRY(database.execute("SAVEPOINT search_part_written"));
    return database.execute("RELEASE search_part_written");
}

Status writeTexts(SqliteConnection& database, const PendingTexts& pending)
{
    std::optional<Part> part;
    for (const auto& [key, columns] : pending) {
        if (!part || !part->holds(key)) {
            if (part) {
                TOLVAN_TRY(savePart(database, *part));
            }
            auto found = partOf(database, key);
            TOLVAN_TRY(found);
            part = *found;
        }
        // Above every row of a full newest part: a new part starts here.
        if (!part->nextFirstKey && part->rows >= kPartRows && key > part->lastKey) {
            TOLVAN_TRY(savePart(database, *part));
            TOLVAN_TRY(writeOutPendingTerms(database));
            auto made = makePart(database, key);
            TOLVAN_TRY(made);
            part = *made;
        }
        const std::string table = partTable(part->id);
        auto textRow = database.cached("INSERT INTO " + table + "(rowid, title, display_name, content_description, url) "
                                       "VALUES (?1, ?2, ?3, ?4, ?5)");
        TOLVAN_TRY(textRow);
        (*textRow)->bindInteger(1, key);
        int parameter = 2;
        for (std::size_t column = 0; column < columns.size(); ++column) {
            if (column == kCreatorColumn || column == kKindColumn)
                continue;
            bindOptionalUtf8(**textRow, parameter++, columns[column]);
        }
        TOLVAN_TRY(stepUntilDone(**textRow));
        ++part->rows;
        part->lastKey = std::max(part->lastKey, key);
    }
    if (part) {
        TOLVAN_TRY(savePart(database, *part));
    }
    return {};
}

// The parts' ids and first keys, newest first.
Result<std::vector<std::pair<std::int64_t, std::int64_t>>> partIds(SqliteConnection& database)
{
    auto statement = database.cached("SELECT id, first_key FROM search_part ORDER BY first_key DESC");
    TOLVAN_TRY(statement);
    std::vector<std::pair<std::int64_t, std::int64_t>> ids;
    TOLVAN_TRY(forEachRow(**statement, [&](const SqliteRow& row) { ids.emplace_back(row.integer(0), row.integer(1)); }));
    return ids;
}

Status setMetadata(SqliteConnection& database, const QString& key, const QString& value)
{
    auto statement = database.cached("INSERT INTO search_metadata(key, value) VALUES (?1, ?2) "
                                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    TOLVAN_TRY(statement);
    (*statement)->bindText(1, key);
    (*statement)->bindText(2, value);
    return stepUntilDone(**statement);
}

// Merging FTS5 segments and removing rows free pages inside the file: they
// go back to the file system after each update, so that the index takes on
// disk what it holds. Not after a large update (a long catch-up's page):
// the next page's merges would free the pages moved into the holes again,
// and the catch-up's last, small update gives them back. Outside the update's
// transaction: it is housekeeping, and the update stands whether it works or
// not.
constexpr std::size_t kLargeUpdate = 1000;

void giveBackFreePages(SqliteConnection& database)
{
    (void)database.execute("PRAGMA incremental_vacuum");
}

// A large update that sets no bookkeeping value (a long catch-up's pages
// before its last, a manual reindex's) writes without syncing the file: the
// syncs cost a tenth of the work, and such a batch only counts once the
// synced update that records the history token has made it and everything
// before it durable; a crash before that leaves an index without a current
// token, which the indexer rebuilds or catches up again (a damaged file is
// replaced). Every other update syncs as the connection was opened to.
// Failing to switch only costs time, so it is not an error of the update.
class RelaxedDurability {
public:
    RelaxedDurability(SqliteConnection& database, bool isRelaxed)
    {
        if (!isRelaxed)
            return;
        auto read = database.cached("PRAGMA synchronous");
        if (!read)
            return;
        auto level = singleValue<qint64>(**read);
        if (!level || !*level || !database.execute("PRAGMA synchronous = OFF"))
            return;
        m_database = &database;
        m_level = **level;
    }
    ~RelaxedDurability()
    {
        if (m_database)
            (void)m_database->execute("PRAGMA synchronous = " + std::to_string(m_level));
    }
    RelaxedDurability(const RelaxedDurability&) = delete;
    RelaxedDurability& operator=(const RelaxedDurability&) = delete;

private:
    SqliteConnection* m_database { nullptr };
    qint64 m_level { 0 }; // the connection's own, put back after the update
};

// As every write keeps them: reading them costs one row, where counting
// reads every row (a start-up asks, beside the first copies).
Result<RowCounts> storedRowCounts(SqliteConnection& database)
{
    auto statement = database.cached("SELECT kept, removed FROM search_row_counts");
    TOLVAN_TRY(statement);
    auto rows = firstRow(**statement, [](const SqliteRow& row) { return RowCounts { row.integer(0), row.integer(1) }; });
    TOLVAN_TRY(rows);
    return rows->value_or(RowCounts {});
}

Status forgetEverything(SqliteConnection& database)
{
    auto parts = partIds(database);
    TOLVAN_TRY(parts);
    for (const auto& [id, firstKey] : *parts) {
        TOLVAN_TRY(database.execute("DROP TABLE " + partTable(id)));
    }
    for (const char* sql : { "DELETE FROM search_part", "DELETE FROM search_item", "DELETE FROM search_tag_text",
             "DELETE FROM search_identifier_prefix", "DELETE FROM search_metadata",
             "UPDATE search_row_counts SET kept = 0, removed = 0" }) {
        auto statement = database.cached(sql);
        TOLVAN_TRY(statement);
        TOLVAN_TRY(stepUntilDone(**statement));
    }
    return {};
}

// Kept with every update, so that asking whether a rebuild is due reads one
// row instead of counting every row.
Status writeCountChange(SqliteConnection& database, const RowCounts& change)
{
    if (change.kept == 0 && change.removed == 0)
        return {};
    auto statement = database.cached("UPDATE search_row_counts SET kept = kept + ?1, removed = removed + ?2");
    TOLVAN_TRY(statement);
    (*statement)->bindInteger(1, change.kept);
    (*statement)->bindInteger(2, change.removed);
    return stepUntilDone(**statement);
}

Status addItems(SqliteConnection& database, const SearchTokenizer& tokenizer, const std::vector<SearchableItem>& items,
    UpdateState& state)
{
    for (const SearchableItem& item : items) {
        TOLVAN_TRY(insertItem(database, tokenizer, item, state));
    }
    return {};
}

// Holds the writer's transaction open from the start to the commit; each
// call takes the writer's lock for itself, so calls may come from any
// thread. Every write of the index goes through that one connection, so an
// `apply` meanwhile fails to begin its own transaction instead of joining
// this one.
class SqliteSearchIndexRebuild final : public SearchIndexRebuild {
public:
    SqliteSearchIndexRebuild(std::shared_ptr<SqliteConnection> database, const SearchTokenizer& tokenizer)
        : m_database(std::move(database))
        , m_tokenizer(tokenizer)
    {
    }
    ~SqliteSearchIndexRebuild() override
    {
        std::lock_guard lock(m_database->mutex());
        m_transaction.reset();
    }
    SqliteSearchIndexRebuild(const SqliteSearchIndexRebuild&) = delete;
    SqliteSearchIndexRebuild& operator=(const SqliteSearchIndexRebuild&) = delete;

    Status begin()
    {
        std::lock_guard lock(m_database->mutex());
        m_transaction.emplace(*m_database);
        TOLVAN_TRY(m_transaction->begin());
        return forgetEverything(*m_database);
    }

    Status add(const std::vector<SearchableItem>& items) override
    {
        std::lock_guard lock(m_database->mutex());
        TOLVAN_TRY(checkOpen());
        UpdateState state { .pending = {}, .prefixIds = {}, .tagIds = {}, .takenKeys = &m_takenKeys, .countChange = {} };
        TOLVAN_TRY(addItems(*m_database, m_tokenizer, items, state));
        TOLVAN_TRY(writeTexts(*m_database, state.pending));
        return writeCountChange(*m_database, state.countChange);
    }

    Status commit(const std::vector<std::pair<QString, QString>>& metadata) override
    {
        std::lock_guard lock(m_database->mutex());
        TOLVAN_TRY(checkOpen());
        for (const auto& [key, value] : metadata) {
            TOLVAN_TRY(setMetadata(*m_database, key, value));
        }
        auto committed = m_transaction->commit();
        m_transaction.reset();
        TOLVAN_TRY(committed);
        giveBackFreePages(*m_database);
        return {};
    }

private:
    Status checkOpen() const
    {
        if (!m_transaction)
            return searchIndexError(SearchIndexErrorCode::Sqlite, "the index rebuild has already ended");
        return {};
    }

    std::shared_ptr<SqliteConnection> m_database;
    const SearchTokenizer& m_tokenizer;
    std::optional<SqliteTransaction> m_transaction;
    // Every key of the rebuild is placed by it: what it placed so far.
    TakenKeys m_takenKeys;
};

// Removed rows are worth a rebuild once they are a quarter of the kept ones
// (their words make the index that much larger and every search read past
// them), and never for fewer than this many, so that a small history kept
// at its limit is not rebuilt at every copy; a rebuild costs about as much
// per kept row as indexing it did.
constexpr std::int64_t kRemovedRowsBeforeRebuild = 64;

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
    auto reader = detail::openSearchConnection(file.string(), detail::SearchConnectionKind::File);
    TOLVAN_TRY(reader);
    TOLVAN_TRY((*reader)->execute("PRAGMA query_only = 1"));
    return make(std::move(*writer), std::move(*reader));
}

Result<std::unique_ptr<SqliteSearchIndex>> SqliteSearchIndex::make(std::shared_ptr<SqliteConnection> writer,
    std::shared_ptr<SqliteConnection> reader)
{
    auto tokenizer = SearchTokenizer::make(*writer);
    TOLVAN_TRY(tokenizer);
    return std::unique_ptr<SqliteSearchIndex>(
        new SqliteSearchIndex(std::move(writer), std::move(reader), std::move(*tokenizer)));
}

Result<std::unique_ptr<SqliteSearchIndex>> SqliteSearchIndex::openInMemory()
{
    auto database = detail::openSearchConnection({}, detail::SearchConnectionKind::Memory);
    TOLVAN_TRY(database);
    TOLVAN_TRY(prepareSchema(**database));
    return make(*database, *database);
}

SqliteSearchIndex::SqliteSearchIndex(std::shared_ptr<SqliteConnection> writer, std::shared_ptr<SqliteConnection> reader,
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
    const bool isLarge = update.items.size() + update.deletedIdentifiers.size() >= kLargeUpdate;
    // Declared before the transaction, so that it ends after it.
    RelaxedDurability durability(*m_writer, isLarge && update.metadata.empty());
    SqliteTransaction transaction(*m_writer);
    TOLVAN_TRY(transaction.begin());
    TakenKeys takenKeys;
    UpdateState state { .pending = {}, .prefixIds = {}, .tagIds = {}, .takenKeys = &takenKeys, .countChange = {} };
    TOLVAN_TRY(addItems(*m_writer, *m_tokenizer, update.items, state));
    for (const QString& identifier : update.deletedIdentifiers) {
        auto row = rowOf(*m_writer, identifierParts(identifier));
        TOLVAN_TRY(row);
        if (*row) {
            TOLVAN_TRY(removeRow(*m_writer, **row, state.pending, state.countChange));
        }
    }
    TOLVAN_TRY(writeTexts(*m_writer, state.pending));
    TOLVAN_TRY(writeCountChange(*m_writer, state.countChange));
    for (const auto& [key, value] : update.metadata) {
        TOLVAN_TRY(setMetadata(*m_writer, key, value));
    }
    TOLVAN_TRY(transaction.commit());
    if (!isLarge)
        giveBackFreePages(*m_writer);
    return {};
}

Status SqliteSearchIndex::deleteAll()
{
    std::lock_guard lock(m_writer->mutex());
    SqliteTransaction transaction(*m_writer);
    TOLVAN_TRY(transaction.begin());
    TOLVAN_TRY(forgetEverything(*m_writer));
    TOLVAN_TRY(transaction.commit());
    giveBackFreePages(*m_writer);
    return {};
}

Result<std::vector<QString>> SqliteSearchIndex::search(const QString& term, std::size_t limit)
{
    std::vector<QString> identifiers;
    const std::optional<QString> expression = prefixPhraseExpression(term);
    if (!expression || limit == 0)
        return identifiers;
    const auto wantedRows = [](std::size_t count) {
        return static_cast<std::int64_t>(std::min<std::size_t>(count, std::numeric_limits<std::int64_t>::max()));
    };
    std::lock_guard lock(m_reader->mutex());
    // One snapshot for the list of parts and their tables. In memory the
    // reader is the writer, which may be inside a rebuild's transaction.
    SqliteTransaction snapshot(*m_reader);
    if (m_reader != m_writer) {
        TOLVAN_TRY(snapshot.beginRead());
    }
    // Hits by row key, newest first: the rows of every matching creator and
    // kind, then the parts' rows.
    std::map<std::int64_t, QString, std::greater<>> hits;
    const auto take = [&](const SqliteRow& row) { hits.emplace(row.integer(0), row.text(1)); };
    auto tags = m_reader->cached("SELECT rowid FROM search_tag_text WHERE search_tag_text MATCH ?1");
    TOLVAN_TRY(tags);
    (*tags)->bindText(1, *expression);
    std::vector<std::int64_t> tagIds;
    TOLVAN_TRY(forEachRow(**tags, [&](const SqliteRow& row) { tagIds.push_back(row.integer(0)); }));
    for (const std::int64_t tag : tagIds) {
        auto rows = m_reader->cached("SELECT i.key, p.prefix || i.name FROM search_item AS i "
                                     "JOIN search_identifier_prefix AS p ON p.id = i.prefix "
                                     "WHERE i.tag = ?1 ORDER BY i.key DESC LIMIT ?2");
        TOLVAN_TRY(rows);
        (*rows)->bindInteger(1, tag);
        (*rows)->bindInteger(2, wantedRows(limit));
        TOLVAN_TRY(forEachRow(**rows, take));
    }
    auto parts = partIds(*m_reader);
    TOLVAN_TRY(parts);
    // Newest first is the parts' order and each FTS table's own descending
    // row order, so the limit stops the scan after `limit` hits; no part
    // below the limit's oldest hit can add one.
    std::size_t partHits = 0;
    for (const auto& [id, firstKey] : *parts) {
        const std::string table = partTable(id);
        auto statement = m_reader->cached("SELECT t.rowid, p.prefix || i.name FROM " + table
            + " AS t JOIN search_item AS i ON i.key = t.rowid JOIN search_identifier_prefix AS p ON p.id = i.prefix WHERE "
            + table + " MATCH ?1 ORDER BY t.rowid DESC LIMIT ?2");
        TOLVAN_TRY(statement);
        (*statement)->bindText(1, *expression);
        (*statement)->bindInteger(2, wantedRows(limit - partHits));
        TOLVAN_TRY(forEachRow(**statement, [&](const SqliteRow& row) {
            ++partHits;
            take(row);
        }));
        if (partHits >= limit)
            break;
        if (hits.size() >= limit && std::next(hits.begin(), static_cast<std::ptrdiff_t>(limit - 1))->first >= firstKey)
            break;
    }
    if (m_reader != m_writer) {
        TOLVAN_TRY(snapshot.commit());
    }
    for (auto& [key, identifier] : hits) {
        if (identifiers.size() == limit)
            break;
        identifiers.push_back(std::move(identifier));
    }
    return identifiers;
}

Result<std::size_t> SqliteSearchIndex::count()
{
    std::lock_guard lock(m_reader->mutex());
    auto rows = storedRowCounts(*m_reader);
    TOLVAN_TRY(rows);
    return static_cast<std::size_t>(std::max<std::int64_t>(rows->kept, 0));
}

Result<std::unique_ptr<SearchIndexRebuild>> SqliteSearchIndex::startRebuild()
{
    auto rebuild = std::make_unique<SqliteSearchIndexRebuild>(m_writer, *m_tokenizer);
    TOLVAN_TRY(rebuild->begin());
    return std::unique_ptr<SearchIndexRebuild>(std::move(rebuild));
}

Result<bool> SqliteSearchIndex::needsRebuild()
{
    std::lock_guard lock(m_writer->mutex());
    auto rows = storedRowCounts(*m_writer);
    TOLVAN_TRY(rows);
    return rows->removed >= kRemovedRowsBeforeRebuild && rows->removed * 4 >= rows->kept;
}

Result<std::optional<QString>> SqliteSearchIndex::metadata(const QString& key)
{
    std::lock_guard lock(m_reader->mutex());
    auto statement = m_reader->cached("SELECT value FROM search_metadata WHERE key = ?1");
    TOLVAN_TRY(statement);
    (*statement)->bindText(1, key);
    return singleValue<QString>(**statement);
}

} // namespace Platform
