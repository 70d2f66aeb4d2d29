#pragma once

#include <Platform/CancelToken.h>
#include <Platform/CloudError.h>
#include <Platform/PostgresServerSettings.h>

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <libpq-fe.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Platform {

struct PostgresResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using PostgresResult = std::unique_ptr<PGresult, PostgresResultDeleter>;

// The values of one statement, every one bound in binary form with its type.
class PostgresParams {
public:
    PostgresParams& text(const QString& value);
    PostgresParams& bytes(QByteArray value);
    PostgresParams& json(const QByteArray& compactJson);
    PostgresParams& uuid(const std::optional<QUuid>& value); // none: NULL
    PostgresParams& int8(std::int64_t value);

    int count() const { return int(m_values.size()); }
    std::vector<const char*> values() const;
    const std::vector<int>& lengths() const { return m_lengths; }
    const std::vector<int>& formats() const { return m_formats; }
    const std::vector<Oid>& types() const { return m_types; }

private:
    PostgresParams& add(QByteArray value, Oid type, bool isNull = false);
    std::vector<QByteArray> m_values;
    std::vector<bool> m_nulls;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
    std::vector<Oid> m_types;
};

// One libpq connection and the statements run on it. Not thread-safe: its
// owner runs it on one thread at a time. Errors come back as the cloud codes
// sync reads, with the SQLSTATE as their only detail (a server message may
// quote values).
class PostgresConnection {
public:
    // Connects with verify-full TLS (none for a Unix socket), a 10 s connect
    // timeout, keepalives and application_name=Tolvan.
    static std::unique_ptr<PostgresConnection> open(const PostgresServerSettings& settings,
        const std::optional<QString>& password, std::optional<CloudError>& error);
    // The keywords and values that open() passes to libpq, without the password.
    static std::vector<std::pair<QByteArray, QByteArray>> connectionKeywords(const PostgresServerSettings& settings);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    bool isUsable() const;
    // Runs one constant statement with binary parameters and binary results.
    // A cancel of the token sends PQcancel while it runs.
    std::optional<CloudError> exec(const char* sql, const PostgresParams& params, PostgresResult& result,
        const CancelToken& cancel);
    std::optional<CloudError> command(const char* sql, const CancelToken& cancel);

    // A LISTEN notice that came with the last answer, or nullptr; free it
    // with PQfreemem.
    PGnotify* nextNotice() { return PQnotifies(m_connection); }

    // For tests: runs after a statement was sent, before its answer is read.
    void setSentHook(std::function<void(const char* sql)> hook) { m_sentHook = std::move(hook); }

private:
    explicit PostgresConnection(PGconn* connection);
    PGconn* m_connection;
    PGcancel* m_cancel;
    std::function<void(const char* sql)> m_sentHook;
};

// Sends a connection's server notices (a warning, or the FATAL a server sends
// an idle connection as it shuts down) to our log as severity and SQLSTATE
// only: libpq would print their text to standard error, and a server's text
// may quote the values of a statement.
void logServerNotices(PGconn* connection);

// The cloud code of a SQLSTATE: 08* network, 28* authentication, 40001/40P01/
// 55P03 busy (retry after 1 s), 53* service, 57014 cancelled, TC0nn our own.
CloudError cloudErrorForSqlState(const char* sqlState);
// Why a connection could not be made: 9 for a refused login, 4 for a failed
// TLS handshake, else 3.
CloudError cloudErrorForFailedConnection(PGconn* connection);

// Readers of binary result values.
QByteArray postgresBytes(const PGresult* result, int row, int column);
QString postgresText(const PGresult* result, int row, int column);
QByteArray postgresJson(const PGresult* result, int row, int column);
std::int64_t postgresInt4(const PGresult* result, int row, int column);

} // namespace Platform
