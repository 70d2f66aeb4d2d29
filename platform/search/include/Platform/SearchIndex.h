#pragma once

#include <Platform/Result.h>

#include <QString>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// Error codes of the search index (Error::code within ErrorDomain::SearchIndex).
enum class SearchIndexErrorCode : int {
    Sqlite = 2001, // the index database refused or failed; the message carries SQLite's text
    Io, // the index file could not be made or opened
    Damaged, // the index file is not a database or is corrupt
};
constexpr ErrorDomain errorDomainOf(SearchIndexErrorCode) { return ErrorDomain::SearchIndex; }

inline Error searchIndexError(SearchIndexErrorCode code, std::string message)
{
    return Error { code, std::move(message) };
}

// What the index keeps of one item. Every text attribute is searchable;
// `contentType` only describes the item. A plain value.
struct SearchableAttributes {
    QString contentType;
    std::optional<QString> title;
    std::optional<QString> displayName;
    std::optional<QString> contentDescription;
    std::optional<QString> creator;
    std::optional<QString> kind;
    std::optional<QString> url;
    // Orders the results, newest first; items without it come last.
    std::optional<std::chrono::sys_time<std::chrono::microseconds>> contentCreationDate;

    bool operator==(const SearchableAttributes&) const = default;
};

// One entry of the index, named by an identifier that is unique in it.
struct SearchableItem {
    QString uniqueIdentifier;
    SearchableAttributes attributes;

    bool operator==(const SearchableItem&) const = default;
};

// Changes written together, in one transaction: every item added (or
// replaced when its identifier is known), every identifier removed, and the
// index's own bookkeeping values set. Removals apply after additions.
struct SearchIndexUpdate {
    std::vector<SearchableItem> items;
    std::vector<QString> deletedIdentifiers;
    std::vector<std::pair<QString, QString>> metadata;
};

// A refill of a whole index, written as one transaction (SearchIndex::
// startRebuild). Dropped without `commit`, it leaves the index as it was.
class SearchIndexRebuild {
public:
    virtual ~SearchIndexRebuild() = default;

    // Adds items as `apply` would. Any thread, one call at a time.
    [[nodiscard]] virtual Status add(const std::vector<SearchableItem>& items) = 0;
    // Ends the rebuild: what was added, with these bookkeeping values, is
    // all the index holds from now on. Nothing may be added after it.
    [[nodiscard]] virtual Status commit(const std::vector<std::pair<QString, QString>>& metadata) = 0;
};

// A full-text index of items that answers prefix searches, newest first.
//
// The search term is user input: implementations take it as a literal phrase
// whose last word may be a prefix (every character matched as text, none as
// query syntax), matched case- and diacritic-insensitively at word starts.
//
// Thread: safe; calls may come from any thread. Errors are answered, never
// turned into empty successes.
class SearchIndex {
public:
    virtual ~SearchIndex() = default;

    [[nodiscard]] virtual Status apply(const SearchIndexUpdate& update) = 0;
    // Forgets every item and every bookkeeping value.
    [[nodiscard]] virtual Status deleteAll() = 0;
    // Identifiers of the items matching `term`, newest first, at most `limit`.
    // A term without any word (empty, blanks, punctuation) matches nothing.
    [[nodiscard]] virtual Result<std::vector<QString>> search(const QString& term, std::size_t limit) = 0;
    [[nodiscard]] virtual Result<std::size_t> count() = 0;
    // A bookkeeping value set through `apply`; absent when never set.
    [[nodiscard]] virtual Result<std::optional<QString>> metadata(const QString& key) = 0;
    // Starts replacing everything the index holds (items and bookkeeping
    // values): searches find what it held before until the rebuild commits.
    // No other write may come while the rebuild is open; one that does is
    // answered an error.
    [[nodiscard]] virtual Result<std::unique_ptr<SearchIndexRebuild>> startRebuild() = 0;
    // True when what the index still keeps of removed or replaced items has
    // grown enough that a rebuild is worth its cost.
    [[nodiscard]] virtual Result<bool> needsRebuild() = 0;

    // Conveniences over `apply`.
    [[nodiscard]] Status indexItems(std::vector<SearchableItem> items)
    {
        return apply({ .items = std::move(items), .deletedIdentifiers = {}, .metadata = {} });
    }
    [[nodiscard]] Status deleteItems(std::vector<QString> identifiers)
    {
        return apply({ .items = {}, .deletedIdentifiers = std::move(identifiers), .metadata = {} });
    }
};

} // namespace Platform
