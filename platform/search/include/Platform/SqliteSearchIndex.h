#pragma once

#include <Platform/SearchIndex.h>

#include <filesystem>
#include <memory>

namespace Platform {

class SqliteConnection;

namespace detail {
class SearchTokenizer;
}

// The search index as contentless SQLite FTS5 tables (unicode61 tokenizer,
// diacritics removed, prefix tables for one to three characters), in a file
// of its own or in memory (tests). The index keeps no copy of the text, and a
// title that finds nothing its content does not is not indexed twice. The
// creator and kind that many items share are kept once for each pair, not
// in every item's words; a search finds the pair's items among the others. A
// removed or replaced item's words stay until a rebuild (searches pass over
// them); `needsRebuild` says when they take enough room. An index file of
// another layout is replaced by a new, empty one, for the indexer to refill.
// In memory, the one connection both writes and reads: a search while a
// rebuild is open sees the rebuild's rows.
//
// Order: each item's row key follows its date in whole seconds, so "newest
// first, at most N" reads only the first N hits of the prefix's list instead
// of sorting every match; items of one second are ordered as they were
// indexed. The words are kept in FTS5 tables of up to 65,536 rows by key
// range, searched newest first until the limit is reached: FTS5 merges a
// long prefix's whole lists before its first hit, so a word every item
// holds reads one table's lists, whatever the history's size.
//
// Files: the index file and its -wal/-shm files are 0600 whatever the umask;
// a path that is a symbolic link is refused. WAL mode lets searches read
// while indexing writes; a file index keeps one connection for each. Pages
// that merges and removals free go back to the file system after every
// update but a long catch-up's large ones, which are also written without
// syncing the file until the update that records the indexer's progress
// (derived data: the indexer rebuilds what a crash loses). A rebuild is one
// transaction; the log it fills shrinks back to 4 MB once copied.
//
// SQL: fixed statements, prepared once; every value, the search expression
// included, is bound.
class SqliteSearchIndex final : public SearchIndex {
public:
    static Result<std::unique_ptr<SqliteSearchIndex>> open(const std::filesystem::path& file);
    static Result<std::unique_ptr<SqliteSearchIndex>> openInMemory();

    ~SqliteSearchIndex() override;
    SqliteSearchIndex(const SqliteSearchIndex&) = delete;
    SqliteSearchIndex& operator=(const SqliteSearchIndex&) = delete;

    // The FTS5 match expression for a term: the whole term as one quoted
    // phrase (each double quote doubled) whose last word is a prefix. Absent
    // when the term holds no word, so nothing is searched.
    static std::optional<QString> prefixPhraseExpression(const QString& term);

    // SearchIndex
    Status apply(const SearchIndexUpdate& update) override;
    Status deleteAll() override;
    Result<std::vector<QString>> search(const QString& term, std::size_t limit) override;
    Result<std::size_t> count() override;
    Result<std::optional<QString>> metadata(const QString& key) override;
    Result<std::unique_ptr<SearchIndexRebuild>> startRebuild() override;
    Result<bool> needsRebuild() override;

private:
    static Result<std::unique_ptr<SqliteSearchIndex>> make(std::shared_ptr<SqliteConnection> writer,
        std::shared_ptr<SqliteConnection> reader);
    SqliteSearchIndex(std::shared_ptr<SqliteConnection> writer, std::shared_ptr<SqliteConnection> reader,
        std::unique_ptr<detail::SearchTokenizer> tokenizer);

    std::shared_ptr<SqliteConnection> m_writer;
    std::shared_ptr<SqliteConnection> m_reader; // the writer itself in memory
    std::unique_ptr<detail::SearchTokenizer> m_tokenizer; // the writer's; used under its mutex
};

} // namespace Platform
