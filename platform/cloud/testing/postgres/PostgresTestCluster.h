#pragma once

#include <Platform/PostgresServerSettings.h>
#include <Platform/Result.h>

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <utility>

namespace Platform {

// A PostgreSQL 15 cluster of the test's own: initdb (scram-sha-256) into a
// temporary folder, a CA and a server certificate for 127.0.0.1 and ::1 made
// with openssl, TLS on a free loopback port, pg_hba allowing only hostssl from
// 127.0.0.1 (passwords) and ::1 (client certificates), database
// "tolvan" set up with platform/cloud/sql/postgres-schema.sql. When the tests
// run as root the server runs as the "postgres" system user (initdb and
// postgres refuse root).
//
// One per test process (shared()), started on first use and stopped
// (-m immediate) with its folder removed when the process exits. Not
// thread-safe; tests use it from their main thread.
//
// Making a cluster (two RSA keys, initdb, the install) takes longer than most
// tests that use it, and every cluster starts the same, so the first process
// of a run makes one, stopped, under a lock in the temporary area (named by
// the server's version and the install's scripts, remade after a day, when
// its certificates near their end), and each process starts its own copy.
class PostgresTestCluster {
public:
    // The process's cluster, or the reason it could not be started.
    static Result<PostgresTestCluster*> shared();
    // Which of the server's programs are not installed here, or none. The
    // only reason a test may skip instead of failing: where they are
    // installed (CI), a cluster that does not start is a failure.
    static std::optional<QString> missingPrograms();
    ~PostgresTestCluster();
    PostgresTestCluster(const PostgresTestCluster&) = delete;
    PostgresTestCluster& operator=(const PostgresTestCluster&) = delete;

    int port() const { return m_port; }
    QString caCertificate() const { return m_folder.filePath("ca.crt"); }
    QString folder() const { return m_folder.path(); }

    // A login role in tolvan_users, added with postgres-add-user.sql; an empty
    // password makes a role that logs in by certificate only. Roles belong to
    // the cluster: a user added once logs in to every database of it.
    Status addUser(const QString& name, const QString& password);
    // A new, empty database besides "tolvan", for tests of the server's own
    // scripts; its name is the caller's to keep unique.
    Status createDatabase(const QString& name);
    // Runs an SQL file with psql as the superuser; a failure's message holds
    // the end of what psql said.
    Result<QString> runScript(const QString& database, const QString& file);
    // A client certificate (CN = user) signed by the test CA; the key is 0600.
    Result<std::pair<QString, QString>> clientCertificate(const QString& user);
    // How `user` reaches `database` with a password: 127.0.0.1, verify-full
    // against the test CA.
    PostgresServerSettings settings(const QString& user, const QString& database = QStringLiteral("tolvan")) const;
    // Runs SQL as the superuser (through psql on the Unix socket).
    Result<QString> superuser(const QString& sql, const QString& database = QStringLiteral("tolvan"));
    Status restart();

private:
    PostgresTestCluster();
    Status start();
    // The steps start() would take without a template to copy.
    Status startFresh();
    Status appendServerConfig(const QString& data);
    Status stop();
    Status run(const QString& program, const QStringList& arguments, bool asServerUser, QString* output = nullptr);
    Status psql(const QString& database, const QStringList& arguments, QString* output = nullptr);

    QTemporaryDir m_folder;
    int m_port { 0 };
    bool m_running { false };
};

} // namespace Platform
