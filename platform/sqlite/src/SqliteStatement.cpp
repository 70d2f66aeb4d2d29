/*
 * Carries values between the program's types and a prepared SQLite statement. Parameters are bound
 * first, step() then moves to a row, and SqliteRow reads its columns straight from the same
 * sqlite3_stmt, holding no data of its own. reset() ends the round and clears the bindings, so
 * parameters are NULL until bound again. The statement is finalized with its SqliteStatement,
 * while the connection is only referenced, for its error text.
 */
#include <Platform/SqliteConnection.h>
#include <Platform/SqliteStatement.h>

#include <sqlite3.h>

namespace Platform {

namespace {

// SQLite binds a null pointer as NULL, whatever the length: empty text and
// empty bytes need a real address to stay values.
const char* nonNull(const char* data)
{
    return data ? data : "";
}

} // namespace

int SqliteRow::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

SqliteValue::Type SqliteRow::type(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return SqliteValue::Type::Integer;
    case SQLITE_FLOAT:
        return SqliteValue::Type::Real;
    case SQLITE_TEXT:
        return SqliteValue::Type::Text;
    case SQLITE_BLOB:
        return SqliteValue::Type::Blob;
    default:
        return SqliteValue::Type::Null;
    }
}

bool SqliteRow::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 SqliteRow::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double SqliteRow::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

QString SqliteRow::text(int column) const
{
    // The text is asked for before its length: sqlite3_column_text may convert the value, and the
    // byte count is then that of the converted form. A NULL column gives a null pointer and length
    // 0, so a null QString.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_statement, column));
}

QByteArray SqliteRow::utf8(int column) const
{
    // QByteArray copies the bytes, so the result stays valid after the next step.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QByteArray(data, sqlite3_column_bytes(m_statement, column));
}

QByteArray SqliteRow::blob(int column) const
{
    // SQLite gives a null pointer for an empty blob as well as for NULL; type() or isNull() tells
    // them apart.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    return QByteArray(data, sqlite3_column_bytes(m_statement, column));
}

SqliteValue SqliteRow::value(int column) const
{
    // The type is read before the value: once a getter has converted a column, SQLite leaves the
    // result of its type call undefined. Each case then uses the getter that needs no conversion.
    switch (type(column)) {
    case SqliteValue::Type::Integer:
        return SqliteValue::fromInteger(integer(column));
    case SqliteValue::Type::Real:
        return SqliteValue::fromReal(real(column));
    case SqliteValue::Type::Text:
        return SqliteValue::fromUtf8(utf8(column));
    case SqliteValue::Type::Blob:
        return SqliteValue::fromBlob(blob(column));
    case SqliteValue::Type::Null:
        break;
    }
    return SqliteValue::null();
}

SqliteStatement::SqliteStatement(SqliteConnection& connection, sqlite3_stmt* statement)
    : m_connection(connection)
    , m_statement(statement)
    , m_row(statement)
{
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

void SqliteStatement::bindNull(int index)
{
    sqlite3_bind_null(m_statement, index);
}

void SqliteStatement::bindInteger(int index, qint64 value)
{
    sqlite3_bind_int64(m_statement, index, value);
}

void SqliteStatement::bindReal(int index, double value)
{
    sqlite3_bind_double(m_statement, index, value);
}

void SqliteStatement::bindText(int index, const QString& text)
{
    bindUtf8(index, text.toUtf8());
}

void SqliteStatement::bindUtf8(int index, QByteArrayView utf8)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so a buffer such as bindText's
    // temporary may go right after it.
    sqlite3_bind_text64(m_statement, index, nonNull(utf8.data()), static_cast<sqlite3_uint64>(utf8.size()),
        SQLITE_TRANSIENT, SQLITE_UTF8);
}

void SqliteStatement::bindOptionalText(int index, const std::optional<QString>& text)
{
    if (text)
        bindText(index, *text);
    else
        bindNull(index);
}

void SqliteStatement::bindBlob(int index, QByteArrayView bytes)
{
    sqlite3_bind_blob64(m_statement, index, nonNull(bytes.data()), static_cast<sqlite3_uint64>(bytes.size()),
        SQLITE_TRANSIENT);
}

SqliteStatement& SqliteStatement::bind(int index, qint64 value)
{
    bindInteger(index, value);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QString& text)
{
    bindText(index, text);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QByteArray& bytes)
{
    bindBlob(index, bytes);
    return *this;
}

void SqliteStatement::bind(int index, const SqliteValue& value)
{
    switch (value.type) {
    case SqliteValue::Type::Null:
        bindNull(index);
        break;
    case SqliteValue::Type::Integer:
        bindInteger(index, value.integer);
        break;
    case SqliteValue::Type::Real:
        bindReal(index, value.real);
        break;
    case SqliteValue::Type::Text:
        bindUtf8(index, value.bytes);
        break;
    case SqliteValue::Type::Blob:
        bindBlob(index, value.bytes);
        break;
    }
}

void SqliteStatement::bindAll(const std::vector<SqliteValue>& values, int first)
{
    // Three values with first = 2 go to parameters 2, 3 and 4.
    for (std::size_t index = 0; index < values.size(); ++index)
        bind(first + static_cast<int>(index), values[index]);
}

void SqliteStatement::bindPointer(int index, void* pointer, const char* type)
{
    // No destructor is passed, so the pointer stays the caller's and must remain valid while
    // bound. Plain SQL sees it as NULL; only code that asks with the same type string gets it.
    sqlite3_bind_pointer(m_statement, index, pointer, type, nullptr);
}

Result<bool> SqliteStatement::step()
{
    const int status = sqlite3_step(m_statement);
    if (status == SQLITE_ROW)
        return true;
    // The end of the rows does not reset the statement; that is left to the caller, as in
    // stepUntilDone.
    if (status == SQLITE_DONE)
        return false;
    // Read before the reset, which may overwrite the connection's message.
    Error error = m_connection.lastError("step");
    // This clears the bindings too, so a retry has to bind its values again.
    reset();
    return error;
}

void SqliteStatement::reset()
{
    // The returned code would only repeat the last step's failure, which step() has already turned
    // into an error.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

} // namespace Platform
