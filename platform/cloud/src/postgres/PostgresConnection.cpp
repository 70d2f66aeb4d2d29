/*
 * Opens libpq connections, runs statements on them with binary parameters and results, and turns
 * failures into cloud errors. open builds the keyword list, connects and hands the live PGconn to
 * a PostgresConnection, which owns it until destruction. PostgresParams collects the values that
 * exec sends, and exec reads the answer to its end before it returns. SQLSTATEs and failed
 * connections are mapped by two separate functions, which keep the server's message text out of
 * the error. The readers at the end decode single binary values of a result.
 */
#include "PostgresConnection.h"

#include <Platform/SystemLog.h>

#include <QtEndian>

#include <cstring>

namespace Platform {

namespace {

// The types of the parameters we bind (pg_type oids).
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kTextOid = 25;
constexpr Oid kUuidOid = 2950;
constexpr Oid kJsonbOid = 3802;

using namespace std::chrono_literals;

// libpq owns the notice and clears it after this returns, so it is not freed here. Either field
// may be missing and come back as null.
void logServerNotice(void*, const PGresult* notice)
{
    static const SystemLogger log("app.tolvan.Tolvan", "PostgreSQL");
    const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    const char* state = PQresultErrorField(notice, PG_DIAG_SQLSTATE);
    log.write(LogType::Info,
        std::string("Server notice: ") + (severity ? severity : "unknown") + " SQLSTATE " + (state ? state : "none"));
}

} // namespace

void logServerNotices(PGconn* connection)
{
    if (connection)
        PQsetNoticeReceiver(connection, logServerNotice, nullptr);
}

// The five vectors run in parallel, one entry per parameter, so values must be added through here
// alone. The length is read before the value is moved away. Format 1 means binary.
PostgresParams& PostgresParams::add(QByteArray value, Oid type, bool isNull)
{
    m_lengths.push_back(int(value.size()));
    m_values.push_back(std::move(value));
    m_nulls.push_back(isNull);
    m_formats.push_back(1);
    m_types.push_back(type);
    return *this;
}

PostgresParams& PostgresParams::text(const QString& value) { return add(value.toUtf8(), kTextOid); }
PostgresParams& PostgresParams::bytes(QByteArray value) { return add(std::move(value), kByteaOid); }

PostgresParams& PostgresParams::json(const QByteArray& compactJson)
{
    // jsonb's binary form: a version byte, then the text.
    return add(QByteArray(1, '\x01') + compactJson, kJsonbOid);
}

// A missing value still gets an entry with its type, so that the numbering of the later parameters
// holds. A present one is sent as its 16 raw bytes.
PostgresParams& PostgresParams::uuid(const std::optional<QUuid>& value)
{
    return value ? add(value->toRfc4122(), kUuidOid) : add({}, kUuidOid, true);
}

// PostgreSQL's binary integers are in network byte order: 258 becomes six zero bytes, then 01 and
// 02.
PostgresParams& PostgresParams::int8(std::int64_t value)
{
    QByteArray bytes(8, '\0');
    qToBigEndian(value, bytes.data());
    return add(std::move(bytes), kInt8Oid);
}

// The pointers lead into m_values, so they hold only while this object lives and gets no further
// values. A null pointer means SQL NULL; an empty value has a non-null pointer and stays an empty
// value.
std::vector<const char*> PostgresParams::values() const
{
    std::vector<const char*> pointers;
    for (std::size_t index = 0; index < m_values.size(); ++index)
        pointers.push_back(m_nulls[index] ? nullptr : m_values[index].constData());
    return pointers;
}

std::vector<std::pair<QByteArray, QByteArray>> PostgresConnection::connectionKeywords(
    const PostgresServerSettings& settings)
{
    // With these keepalive values a silent peer is given up after about 30 + 3 * 10 = 60 seconds
    // on an idle connection.
    std::vector<std::pair<QByteArray, QByteArray>> keywords {
        { "host", settings.host.toUtf8() },
        { "port", QByteArray::number(settings.port) },
        { "dbname", settings.database.toUtf8() },
        { "user", settings.user.toUtf8() },
        { "connect_timeout", "10" },
        { "keepalives", "1" },
        { "keepalives_idle", "30" },
        { "keepalives_interval", "10" },
        { "keepalives_count", "3" },
        { "application_name", "Tolvan" },
        { "client_encoding", "UTF8" },
        // Never a password file of the user's: the password comes from the
        // keyring only (a path that cannot exist turns the file off quietly).
        { "passfile", "/nonexistent/tolvan-no-passfile" },
    };
    if (settings.isUnixSocket()) {
        keywords.emplace_back("sslmode", "disable");
    } else {
        // verify-full checks the certificate chain against the root certificate and also that the
        // certificate names the host.
        keywords.emplace_back("sslmode", "verify-full");
        keywords.emplace_back("sslrootcert", settings.rootCertificate.toUtf8());
        if (settings.usesClientCertificate()) {
            keywords.emplace_back("sslcert", settings.clientCertificate.toUtf8());
            keywords.emplace_back("sslkey", settings.clientKey.toUtf8());
        }
    }
    return keywords;
}

std::unique_ptr<PostgresConnection> PostgresConnection::open(const PostgresServerSettings& settings,
    const std::optional<QString>& password, std::optional<CloudError>& error)
{
    error.reset();
    if (auto refused = settings.checkClientKey()) {
        error = refused;
        return nullptr;
    }
    auto keywords = connectionKeywords(settings);
    QByteArray secret;
    // With a client certificate in use, the password is left out even if one was given.
    if (password && !settings.usesClientCertificate()) {
        secret = password->toUtf8();
        keywords.emplace_back("password", secret);
    }
    // libpq wants two parallel arrays, each ended by a null pointer. They point into the buffers
    // of keywords, which must outlive the connect call.
    std::vector<const char*> names;
    std::vector<const char*> values;
    for (const auto& [name, value] : keywords) {
        names.push_back(name.constData());
        values.push_back(value.constData());
    }
    names.push_back(nullptr);
    values.push_back(nullptr);
    // The last argument, 0, makes libpq take dbname literally and not expand it as a connection
    // string.
    PGconn* connection = PQconnectdbParams(names.data(), values.data(), 0);
    secret.fill('\0');
    if (!connection) {
        error = makeCloudError(CloudErrorCode::NetworkUnavailable, "out of memory");
        return nullptr;
    }
    // A failed connection is still an allocated object that needs PQfinish. Its message lives
    // inside it, so the error is built first.
    if (PQstatus(connection) != CONNECTION_OK) {
        error = cloudErrorForFailedConnection(connection);
        PQfinish(connection);
        return nullptr;
    }
    return std::unique_ptr<PostgresConnection>(new PostgresConnection(connection));
}

// The cancel handle is made up front because another thread may use it while this one is busy with
// the PGconn.
PostgresConnection::PostgresConnection(PGconn* connection)
    : m_connection(connection)
    , m_cancel(PQgetCancel(connection))
{
    logServerNotices(m_connection);
}

PostgresConnection::~PostgresConnection()
{
    if (m_cancel)
        PQfreeCancel(m_cancel);
    PQfinish(m_connection);
}

bool PostgresConnection::isUsable() const { return PQstatus(m_connection) == CONNECTION_OK; }

// Sends the statement and then waits for its results. On success result holds the answer, which
// may have no rows; a token cancelled beforehand returns without sending.
std::optional<CloudError> PostgresConnection::exec(const char* sql, const PostgresParams& params,
    PostgresResult& result, const CancelToken& cancel)
{
    result.reset();
    if (cancel.isCancelled())
        return makeCloudError(CloudErrorCode::OperationCancelled);
    const auto values = params.values();
    // The final 1 asks for results in binary form, which the readers below rely on.
    if (!PQsendQueryParams(m_connection, sql, params.count(), params.types().data(), values.data(),
            params.lengths().data(), params.formats().data(), 1))
        return cloudErrorForFailedConnection(m_connection);
    // PQcancel is safe from any thread; the server answers the statement in
    // flight with 57014.
    auto hook = cancel.installHook([cancelHandle = m_cancel] {
        char message[256];
        if (cancelHandle)
            PQcancel(cancelHandle, message, sizeof message);
    });
    if (m_sentHook)
        m_sentHook(sql);
    std::optional<CloudError> error;
    // Results must be read until PQgetResult returns null, or the connection refuses the next
    // statement. After the first error the rest are read and freed, and that error is kept.
    while (PGresult* next = PQgetResult(m_connection)) {
        PostgresResult owned(next);
        const ExecStatusType status = PQresultStatus(next);
        if (error)
            continue;
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            result = std::move(owned);
        } else if (const char* state = PQresultErrorField(next, PG_DIAG_SQLSTATE)) {
            // An error without a SQLSTATE was made by libpq itself, as when the connection breaks.
            error = cloudErrorForSqlState(state);
        } else {
            error = cloudErrorForFailedConnection(m_connection);
        }
    }
    // Neither a result nor an error means that there was no answer at all.
    if (!error && !result)
        error = cloudErrorForFailedConnection(m_connection);
    return error;
}

std::optional<CloudError> PostgresConnection::command(const char* sql, const CancelToken& cancel)
{
    PostgresResult ignored;
    return exec(sql, PostgresParams(), ignored, cancel);
}

CloudError cloudErrorForSqlState(const char* sqlState)
{
    const std::string state(sqlState);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    auto is = [&](const char* prefix) { return state.rfind(prefix, 0) == 0; };
    const std::string detail = "SQLSTATE " + state;
    if (is("08"))
        return makeCloudError(state == "08001" || state == "08006" ? CloudErrorCode::NetworkUnavailable
                                                                     : CloudErrorCode::NetworkFailure,
            detail);
    if (state == "28P01" || state == "28000")
        return makeCloudError(CloudErrorCode::NotAuthenticated, detail);
    // A serialization failure, a deadlock and an unavailable lock all come from other transactions
    // and may pass on a retry.
    if (state == "40001" || state == "40P01" || state == "55P03") {
        CloudError busy = makeCloudError(CloudErrorCode::ZoneBusy, detail);
        busy.retryAfter = 1000ms;
        return busy;
    }
    if (is("53"))
        return makeCloudError(CloudErrorCode::ServiceUnavailable, detail);
    if (state == "57014")
        return makeCloudError(CloudErrorCode::OperationCancelled, detail);
    if (state == "42501")
        return makeCloudError(CloudErrorCode::PermissionFailure, detail);
    // The form is checked in full, so stoi gets exactly two digits and cannot throw. TC026 gives
    // code 26, while TC0X1 falls through to InternalError.
    if (is("TC0") && state.size() == 5 && std::isdigit(static_cast<unsigned char>(state[3]))
        && std::isdigit(static_cast<unsigned char>(state[4])))
        return makeCloudError(CloudErrorCode(std::stoi(state.substr(3))), detail);
    return makeCloudError(CloudErrorCode::InternalError, detail);
}

// The order of the tests matters: a pg_hba.conf refusal may also mention SSL, as in "no
// pg_hba.conf entry ..., SSL off", and has to count as a refused login. A null connection has no
// message and ends as unreachable.
CloudError cloudErrorForFailedConnection(PGconn* connection)
{
    // libpq gives no SQLSTATE for a failed start-up; its message (English
    // unless translated) tells a refused login from a failed handshake. The
    // message itself may name the host and is never passed on.
    const QByteArray message = connection ? QByteArray(PQerrorMessage(connection)) : QByteArray();
    if (connection && PQconnectionNeedsPassword(connection))
        return makeCloudError(CloudErrorCode::NotAuthenticated, "the server asks for a password");
    const char* const refusedLogin[] = { "authentication failed", "pg_hba.conf", "does not exist",
        "no password supplied", "permission denied" };
    for (const char* fragment : refusedLogin) {
        if (message.contains(fragment))
            return makeCloudError(CloudErrorCode::NotAuthenticated, "the server refused the login");
    }
    const char* const failedTls[] = { "SSL", "certificate", "TLS" };
    for (const char* fragment : failedTls) {
        if (message.contains(fragment))
            return makeCloudError(CloudErrorCode::NetworkFailure, "the TLS handshake failed");
    }
    return makeCloudError(CloudErrorCode::NetworkUnavailable, "the server cannot be reached");
}

// The explicit length keeps zero bytes inside the value. SQL NULL has length 0 and reads as empty,
// so it can't be told from an empty value here.
QByteArray postgresBytes(const PGresult* result, int row, int column)
{
    return QByteArray(PQgetvalue(result, row, column), PQgetlength(result, row, column));
}

QString postgresText(const PGresult* result, int row, int column)
{
    return QString::fromUtf8(PQgetvalue(result, row, column), PQgetlength(result, row, column));
}

QByteArray postgresJson(const PGresult* result, int row, int column)
{
    const QByteArray raw = postgresBytes(result, row, column);
    return raw.isEmpty() ? raw : raw.mid(1); // after the version byte
}

// Any other length, such as 0 for NULL or 8 for a bigint, gives 0 instead of reading the wrong
// bytes.
std::int64_t postgresInt4(const PGresult* result, int row, int column)
{
    if (PQgetlength(result, row, column) != 4)
        return 0;
    return qFromBigEndian<qint32>(PQgetvalue(result, row, column));
}

} // namespace Platform
