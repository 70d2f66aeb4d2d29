#pragma once

#include <Platform/SearchIndex.h>

#include <filesystem>
#include <memory>

namespace Platform {

namespace detail {
class SearchDatabase;
}

// The search index as an SQLite FTS5 table (unicode61 tokenizer, diacritics
// removed, prefix tables for one to three characters), in a file of its own
// or in memory (tests).
//
// Order: each item's row key follows its date, so "newest first, at most N"
// reads only the first N hits of the prefix's list instead of sorting every
// match.
//
// Files: the index file and its -wal/-shm files are 0600 whatever the umask;
// a path that is a symbolic link is refused. WAL mode lets searches read
// while indexing writes; a file index keeps one connection for each.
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

private:
    SqliteSearchIndex(std::shared_ptr<detail::SearchDatabase> writer, std::shared_ptr<detail::SearchDatabase> reader);

    std::shared_ptr<detail::SearchDatabase> m_writer;
    std::shared_ptr<detail::SearchDatabase> m_reader; // the writer itself in memory
};

} // namespace Platform
