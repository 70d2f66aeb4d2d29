#pragma once

#include <Platform/Result.h>
#include <Platform/SqliteValue.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

struct sqlite3_stmt;

namespace Platform {

class SqliteConnection;

// The current row of a statement, valid until the statement steps again or
// is reset. Column indexes are 0-based; reading a column of another type
// converts it as SQLite does.
class SqliteRow {
public:
    int columnCount() const;
    SqliteValue::Type type(int column) const;
    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    // Text as its UTF-8 bytes.
    QByteArray utf8(int column) const;
    QByteArray blob(int column) const;
    SqliteValue value(int column) const;

private:
    friend class SqliteStatement;
    explicit SqliteRow(sqlite3_stmt* statement)
        : m_statement(statement)
    {
    }

    sqlite3_stmt* m_statement;
};

// One prepared statement of a connection. Values are always bound, never
// spliced into the SQL; parameter indexes are 1-based.
//
// Thread: the connection's, under its mutex. Owned by its maker (a cached
// statement by the connection's cache); it must not outlive the connection.
// A failed step comes back as the connection's error (SQLite's message and
// extended code) and leaves the statement reset, ready to run again.
class SqliteStatement {
public:
    SqliteStatement(SqliteConnection& connection, sqlite3_stmt* statement);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bindNull(int index);
    void bindInteger(int index, qint64 value);
    void bindReal(int index, double value);
    void bindText(int index, const QString& text);
    void bindUtf8(int index, QByteArrayView utf8);
    void bindOptionalText(int index, const std::optional<QString>& text);
    void bindBlob(int index, QByteArrayView bytes);
    void bind(int index, const SqliteValue& value);
    void bindAll(const std::vector<SqliteValue>& values, int first = 1);
    // The same bindings, chained: `statement.bind(1, id).bind(2, name)`.
    // Text binds as text and bytes as a blob (empty bytes too, never null).
    SqliteStatement& bind(int index, qint64 value);
    SqliteStatement& bind(int index, const QString& text);
    SqliteStatement& bind(int index, const QByteArray& bytes);
    // For SQLite interfaces that hand out a pointer through a query
    // (`SELECT fts5(?)`); `type` names what the pointer is.
    void bindPointer(int index, void* pointer, const char* type);

    // True while a row is available; see SqliteRows.h for the loops.
    Result<bool> step();
    const SqliteRow& row() const { return m_row; }
    // Back to the start, bindings cleared.
    void reset();

private:
    SqliteConnection& m_connection;
    sqlite3_stmt* m_statement;
    SqliteRow m_row;
};

} // namespace Platform
