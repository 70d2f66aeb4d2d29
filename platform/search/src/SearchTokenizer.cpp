#include "SearchTokenizer.h"

#include <Platform/SearchIndex.h>
#include <Platform/SqliteConnection.h>
#include <Platform/SqliteRows.h>

#include <sqlite3.h>

#include <memory>

namespace Platform::detail {

namespace {

// FTS5 hands out its interface through a query that fills a bound pointer.
fts5_api* fts5Api(SqliteConnection& connection)
{
    fts5_api* api = nullptr;
    auto statement = connection.prepare("SELECT fts5(?1)");
    if (!statement)
        return nullptr;
    (*statement)->bindPointer(1, static_cast<void*>(&api), "fts5_api_ptr");
    if (!stepUntilDone(**statement))
        return nullptr;
    return api;
}

int collectToken(void* context, int, const char* token, int length, int, int)
{
    static_cast<std::vector<std::string>*>(context)->emplace_back(token, static_cast<std::size_t>(length));
    return SQLITE_OK;
}

} // namespace

Result<std::unique_ptr<SearchTokenizer>> SearchTokenizer::make(SqliteConnection& connection)
{
    fts5_api* api = fts5Api(connection);
    if (!api || api->iVersion < 2)
        return searchIndexError(SearchIndexErrorCode::Sqlite, "this SQLite has no FTS5");
    // FTS5 owns the methods for the connection's life; the copy keeps them
    // beside the instance.
    auto methods = std::make_unique<fts5_tokenizer>();
    void* userData = nullptr;
    if (api->xFindTokenizer(api, "unicode61", &userData, methods.get()) != SQLITE_OK)
        return searchIndexError(SearchIndexErrorCode::Sqlite, "FTS5 has no unicode61 tokenizer");
    const char* arguments[] = { "remove_diacritics", "2" };
    Fts5Tokenizer* tokenizer = nullptr;
    if (methods->xCreate(userData, arguments, 2, &tokenizer) != SQLITE_OK)
        return searchIndexError(SearchIndexErrorCode::Sqlite, "cannot make the unicode61 tokenizer");
    return std::unique_ptr<SearchTokenizer>(new SearchTokenizer(methods.release(), tokenizer));
}

SearchTokenizer::SearchTokenizer(fts5_tokenizer* methods, Fts5Tokenizer* tokenizer)
    : m_methods(methods)
    , m_tokenizer(tokenizer)
{
}

SearchTokenizer::~SearchTokenizer()
{
    m_methods->xDelete(m_tokenizer);
    delete m_methods;
}

std::vector<std::string> SearchTokenizer::tokens(QByteArrayView text) const
{
    std::vector<std::string> found;
    m_methods->xTokenize(m_tokenizer, &found, FTS5_TOKENIZE_DOCUMENT, text.data(), static_cast<int>(text.size()),
        collectToken);
    return found;
}

} // namespace Platform::detail
