#pragma once

#include "postgres/PostgresConnection.h"
#include "postgres/PostgresTestServer.h"

#include <Platform/CloudContainer.h>
#include <Platform/PostgresCloudDatabase.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

namespace Platform::CloudTesting {

inline const QString kMainZone = QStringLiteral("Main");

inline CloudRecord itemRecord(const QString& name, const QString& text)
{
    CloudRecord record("Item", CloudRecordID { name, kMainZone });
    record.set("text", text);
    return record;
}

// The names of the records a fetch from the start delivers, or the error.
inline std::vector<QString> fetchedNames(CloudDatabase& database, std::optional<CloudError>* error = nullptr)
{
    std::vector<QString> names;
    CloudFetchSink sink;
    sink.recordChanged = [&](const CloudRecord& record) { names.push_back(record.recordID().name); };
    auto failed = database.fetchZoneChanges({ { kMainZone, std::nullopt } }, sink, {});
    if (error)
        *error = failed;
    return names;
}

// Runs the event loop until `done` or the guard time passes.
inline bool waitUntil(const std::function<bool()>& done, int milliseconds = 10000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

inline std::pair<CloudAccountStatus, std::optional<CloudError>> accountStatusOf(CloudContainer& container)
{
    std::promise<std::pair<CloudAccountStatus, std::optional<CloudError>>> answer;
    container.accountStatus([&](CloudAccountStatus status, const std::optional<CloudError>& error) {
        answer.set_value({ status, error });
    });
    return answer.get_future().get();
}

// A table test's row name, from its `name`.
template<typename Row>
std::string rowName(const testing::TestParamInfo<Row>& row)
{
    return row.param.name;
}

// A script of platform/cloud/sql, and an install of an older schema kept
// as a fixture.
inline QString serverScript(const QString& name) { return QStringLiteral(TOLVAN_POSTGRES_SQL_DIR "/") + name; }
inline QString fixtureScript(const QString& name)
{
    return QStringLiteral(TOLVAN_POSTGRES_FIXTURES_DIR "/") + name;
}

// A new database of the cluster set up by the SQL files `scripts` in turn;
// its name.
inline Result<QString> newServerDatabase(PostgresTestCluster& cluster, const QStringList& scripts)
{
    static int count = 0;
    const QString name = QStringLiteral("server_%1").arg(++count);
    if (Status made = cluster.createDatabase(name); !made)
        return made.error();
    for (const QString& script : scripts) {
        if (auto ran = cluster.runScript(name, script); !ran)
            return ran.error();
    }
    return name;
}

// A test on the shared cluster with a server of its own (fresh roles), on
// database "tolvan" unless SetUp is told another.
class PostgresTest : public testing::Test {
protected:
    void SetUp() override { openServer(QStringLiteral("tolvan")); }
    void openServer(const QString& database)
    {
        ASSERT_TRUE(m_folder.isValid());
        if (auto missing = PostgresTestCluster::missingPrograms())
            GTEST_SKIP() << "PostgreSQL server tests skipped: " << missing->toStdString();
        auto opened = PostgresTestServer::open(m_folder.filePath("assets"), database);
        ASSERT_TRUE(opened) << opened.error().message;
        server = std::move(*opened);
    }

    // A connection of the account's role, for calling the server's functions
    // (and trying what the client never does) directly.
    std::unique_ptr<PostgresConnection> connectAs(const QString& account)
    {
        const QString role = *server->role(account);
        std::optional<CloudError> error;
        auto connection = PostgresConnection::open(server->settings(role), server->password(role), error);
        EXPECT_TRUE(connection) << (error ? error->message : "");
        return connection;
    }

    QTemporaryDir m_folder;
    std::unique_ptr<PostgresTestServer> server;
};

// The payloads of the notices that reach `connection` within `milliseconds`
// (a connection that runs no statement sees them with its next reply).
inline std::vector<QByteArray> noticesWithin(PostgresConnection& connection, int milliseconds)
{
    std::vector<QByteArray> payloads;
    PostgresResult ignored;
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        EXPECT_FALSE(connection.exec("SELECT pg_sleep(0.05)", {}, ignored, {}));
        while (PGnotify* notice = connection.nextNotice()) {
            payloads.emplace_back(notice->extra);
            PQfreemem(notice);
        }
    }
    return payloads;
}

// The channel schema 1 sent a role's notices on: a hash of the role, which
// any user can compute.
inline QString channelFromName(const QString& role)
{
    return "tolvan_"
        + QString::fromLatin1(QCryptographicHash::hash(role.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

} // namespace Platform::CloudTesting
