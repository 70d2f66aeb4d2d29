#pragma once

#include <Platform/Result.h>

#include <QByteArrayView>

#include <memory>
#include <string>
#include <vector>

struct Fts5Tokenizer;
struct fts5_tokenizer;

namespace Platform {
class SqliteConnection;
}

namespace Platform::detail {

// The index's own tokenizer (FTS5's unicode61, diacritics removed), run
// outside a table: it gives the exact tokens a column value is indexed
// under, case and diacritics folded.
//
// Thread: the connection's; used under its mutex. Made once per connection;
// a connection without FTS5 is an error.
class SearchTokenizer {
public:
    static Result<std::unique_ptr<SearchTokenizer>> make(SqliteConnection& connection);
    ~SearchTokenizer();
    SearchTokenizer(const SearchTokenizer&) = delete;
    SearchTokenizer& operator=(const SearchTokenizer&) = delete;

    // The tokens of UTF-8 `text` in order, as UTF-8.
    std::vector<std::string> tokens(QByteArrayView text) const;

private:
    SearchTokenizer(fts5_tokenizer* methods, Fts5Tokenizer* tokenizer);

    fts5_tokenizer* m_methods;
    Fts5Tokenizer* m_tokenizer;
};

} // namespace Platform::detail
