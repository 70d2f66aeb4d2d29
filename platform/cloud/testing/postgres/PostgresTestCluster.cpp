/*
 * Starts a throwaway PostgreSQL server for the test process by running the server's own tools and
 * openssl. shared() makes the one instance and calls start(), which copies a prepared template
 * folder; without a usable template, a second PostgresTestCluster builds one in startFresh(), is
 * stopped and has its folder copied. External steps mostly go through run(), and SQL through
 * psql() on the Unix socket in the cluster's folder. m_port must be chosen before
 * appendServerConfig() writes it, and m_running tells stop(), restart() and the destructor whether
 * there is a server to stop.
 */
#include "PostgresTestCluster.h"

#include <Platform/CloudError.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#ifndef TOLVAN_SOURCE_DIR
// Must stay a string literal, because the script paths below are made by joining it to other
// literals at compile time.
#define TOLVAN_SOURCE_DIR ""
#endif

namespace Platform {

namespace {

const QString kBin = QStringLiteral("/usr/lib/postgresql/15/bin/");
// Used twice: initdb gets it through a file and psql through PGPASSWORD. It is also hashed into
// the template's name, so changing it leads to a new template instead of a cluster that still has
// the old password.
const QString kSuperuserPassword = QStringLiteral("cluster-superuser");

Error failure(const QString& what)
{
    return cloudLayerError(CloudErrorCode::InternalError, what.toStdString());
}

// Binding to port 0 lets the kernel pick a free port, which getsockname then reads back; the
// socket is closed so that the server can bind that port itself. ntohs matters: port 5432 is
// 0x1538 in network order, which a little-endian machine would read as 0x3815, or 14357. The
// result is 0 when the bind fails.
int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool isRoot() { return ::geteuid() == 0; }

// Hands a file or folder to the server's system user when we are root.
bool giveToServer(const QString& path)
{
    // Without root the server runs as the test's own user, who already owns the files. As root, a
    // missing "postgres" user gives false.
    if (!isRoot())
        return true;
    const passwd* user = ::getpwnam("postgres");
    return user && ::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) == 0;
}

// The template's name: what makes two clusters start differently.
QString templateKey()
{
    // The password, the server's version line and every readable script's name and content go into
    // the hash, so a change in one of them gives another folder name and the old template is
    // simply no longer found.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(kSuperuserPassword.toUtf8());
    QProcess version;
    version.start(kBin + "postgres", { "--version" });
    version.waitForFinished(30000);
    hash.addData(version.readAllStandardOutput());
    QDir scripts(QStringLiteral(TOLVAN_SOURCE_DIR "/platform/cloud/sql"));
    // Sorted by name, because the hash depends on the order in which the scripts are added.
    for (const QString& name : scripts.entryList({ "*.sql" }, QDir::Files, QDir::Name)) {
        QFile script(scripts.filePath(name));
        if (script.open(QIODevice::ReadOnly)) {
            hash.addData(name.toUtf8());
            hash.addData(script.readAll());
        }
    }
    // Keeps 16 of the 64 hex digits, that is 8 bytes of the hash, to keep the folder name short.
    return QString::fromLatin1(hash.result().toHex().left(16));
}

// A template nobody else could have put there or changed: ours (or, when we
// are root, the server user's), writable by nobody else.
bool ownTemplate(const QString& path)
{
    // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test. A
    // missing path gives false too, which makes start() build the template.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // As root, startFresh() gives its folder to the server's user and cp -a keeps that owner on
    // the template, so both owners have to be accepted.
    const passwd* server = isRoot() ? ::getpwnam("postgres") : nullptr;
    const bool owner = info.st_uid == ::geteuid() || (server && info.st_uid == server->pw_uid);
    // Mode 0755 passes, since 0755 & 0022 is 0; mode 0775 leaves 0020 and is refused.
    return owner && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The certificates are made for two days.
constexpr qint64 kTemplateLifeSeconds = 24 * 60 * 60;

// The static is constructed on the first call, which shared() makes before it registers its exit
// handler. Exit work runs in reverse order, so the handler resets the pointer while it still
// exists.
std::unique_ptr<PostgresTestCluster>& instance()
{
    static std::unique_ptr<PostgresTestCluster> cluster;
    return cluster;
}

} // namespace

Result<PostgresTestCluster*> PostgresTestCluster::shared()
{
    // Remembers the first failure, so that later tests get the same reason at once instead of
    // going through the whole start again.
    static std::optional<Error> startFailure;
    if (instance())
        return instance().get();
    if (startFailure)
        return *startFailure;
    std::unique_ptr<PostgresTestCluster> cluster(new PostgresTestCluster());
    // The cluster becomes the shared instance only after a full start; on failure the local
    // pointer destroys it, and its folder goes with it.
    if (Status started = cluster->start(); !started) {
        startFailure = started.error();
        return started.error();
    }
    instance() = std::move(cluster);
    // Static destructors run after a failing test too; an abort leaves the
    // server to die with its folder in the temporary area.
    std::atexit([] { instance().reset(); });
    return instance().get();
}

std::optional<QString> PostgresTestCluster::missingPrograms()
{
    QStringList missing;
    // The server's programs are looked for in their fixed folder, since run() calls them by that
    // path, while openssl is found through PATH.
    for (const char* program : { "initdb", "pg_ctl", "postgres", "psql" }) {
        if (!QFileInfo(kBin + QLatin1String(program)).isExecutable())
            missing << kBin + QLatin1String(program);
    }
    if (QStandardPaths::findExecutable("openssl").isEmpty())
        missing << QStringLiteral("openssl");
    if (missing.isEmpty())
        return std::nullopt;
    return QStringLiteral("not installed: %1 (packages postgresql-15 and openssl)").arg(missing.join(", "));
}

PostgresTestCluster::PostgresTestCluster()
    : m_folder(QDir::tempPath() + QStringLiteral("/tolvan-pg-XXXXXX"))
{
}

PostgresTestCluster::~PostgresTestCluster()
{
    // The data is about to be deleted, so an immediate stop without a clean shutdown will do. -w
    // still matters: m_folder is removed after this body, when the server should be gone. A
    // destructor has nobody to report a failure to.
    if (m_running)
        (void)run(kBin + "pg_ctl", { "-D", m_folder.filePath("data"), "-m", "immediate", "-w", "stop" }, true);
}

Status PostgresTestCluster::run(const QString& program, const QStringList& arguments, bool asServerUser,
    QString* output)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // psql takes the password from here and so does not prompt; the C locale keeps the programs'
    // messages untranslated.
    environment.insert("PGPASSWORD", kSuperuserPassword);
    environment.insert("LC_ALL", "C");
    process.setProcessEnvironment(environment);
    // Joins stderr to stdout, so the failure text below holds the program's error message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The openssl steps rely on this folder: they name ca.key, server.csr and others without a
    // path.
    process.setWorkingDirectory(m_folder.path());
    // asServerUser has an effect only as root; otherwise the program runs as the current user
    // either way.
    if (asServerUser && isRoot())
        process.start("runuser", QStringList { "-u", "postgres", "--", program } + arguments);
    else
        process.start(program, arguments);
    // False after 60 seconds, but also when the program could not be started at all; both end in
    // the same message.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return failure(program + " did not finish");
    }
    const QString text = QString::fromLocal8Bit(process.readAll());
    if (output)
        *output = text;
    // The exit status is checked as well, because the exit code means nothing after a crash. Only
    // the last 600 characters of the output go into the message.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return failure(program + " failed: " + text.right(600));
    return {};
}

Status PostgresTestCluster::psql(const QString& database, const QStringList& arguments, QString* output)
{
    // ON_ERROR_STOP makes psql end with an error code at the first failing statement of a script,
    // which run() turns into a failure. -X ignores the user's psqlrc. A host that starts with a
    // slash is a socket folder, so these logins meet the "local" line of pg_hba.conf.
    return run(kBin + "psql",
        QStringList { "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", m_folder.path(), "-p", QString::number(m_port), "-U",
            "postgres", "-d", database }
            + arguments,
        false, output);
}

Status PostgresTestCluster::start()
{
    if (!m_folder.isValid())
        return failure("no temporary folder");
    if (auto missing = missingPrograms())
        return failure(*missing);

    // Each test process has a temporary folder of its own; the template is
    // in the one they share.
    const QString shared = qEnvironmentVariable("TOLVAN_TEST_SHARED_TMPDIR", QDir::tempPath());
    // The user ID is part of the name, so that runs as root and as an ordinary user do not contend
    // for one template.
    const QString prefix = shared + QStringLiteral("/tolvan-pg-template-%1-").arg(::geteuid());
    const QString templateFolder = prefix + templateKey();
    // The lock lies beside the template and not in it, because remaking the template deletes the
    // whole folder.
    QLockFile lock(templateFolder + ".lock");
    // Making the template can take long on a busy machine; only a dead
    // maker's lock is stale.
    lock.setStaleLockTime(0);
    if (!lock.lock())
        return failure("cannot lock the cluster template " + templateFolder);
    // The mark is written last, so its presence shows that the copy into the template was
    // completed.
    const QFileInfo ready(templateFolder + "/ready");
    // A template is taken for at most 86400 seconds while its certificates last 172800, which
    // leaves a process starting from the oldest one about a day.
    const bool usable = ownTemplate(templateFolder) && ready.exists()
        && ready.lastModified().secsTo(QDateTime::currentDateTime()) < kTemplateLifeSeconds;
    if (!usable) {
        // Clears an expired, half-copied or foreign template. The exit code is not needed: mkdir
        // below fails if something is still there.
        QProcess::execute("rm", { "-rf", "--", templateFolder });
        // Calls startFresh() and not start(), which would wait for the lock already held here. The
        // maker's own folder goes when it leaves this block.
        PostgresTestCluster maker;
        if (Status made = maker.startFresh(); !made)
            return made;
        // Files copied from under a running server would not be consistent, so it has to be down
        // before cp runs.
        if (Status stopped = maker.stop(); !stopped)
            return stopped;
        if (!QDir().mkdir(templateFolder) || ::chmod(QFile::encodeName(templateFolder).constData(), 0755) != 0)
            return failure("cannot make the cluster template " + templateFolder);
        // "/." copies the folder's contents, and -a keeps owners and modes, which the server
        // checks on its data folder and private key.
        if (Status copied = run("cp", { "-a", maker.m_folder.path() + "/.", templateFolder }, false); !copied)
            return copied;
        QFile mark(templateFolder + "/ready");
        if (!mark.open(QIODevice::WriteOnly))
            return failure("cannot finish the cluster template " + templateFolder);
    }

    m_port = freeLoopbackPort();
    // Copied while the lock is held, so no other process can delete or remake the template
    // meanwhile. The folder itself takes on the template's owner and mode, which lets the server's
    // user in.
    if (Status copied = run("cp", { "-a", templateFolder + "/.", m_folder.path() }, false); !copied)
        return copied;
    lock.unlock();
    QFile::remove(m_folder.filePath("ready"));
    // The copy's own port and folder follow the template's in the file, and
    // the last setting of a name is the one the server takes.
    if (Status configured = appendServerConfig(m_folder.filePath("data")); !configured)
        return configured;
    // m_running is still false here, so this only starts the server.
    return restart();
}

Status PostgresTestCluster::stop()
{
    if (!m_running)
        return {};
    // "fast" disconnects clients and shuts down cleanly, so that a copy of the data starts without
    // crash recovery.
    if (Status stopped = run(kBin + "pg_ctl", { "-D", m_folder.filePath("data"), "-m", "fast", "-w", "stop" }, true);
        !stopped)
        return stopped;
    m_running = false;
    return {};
}

Status PostgresTestCluster::appendServerConfig(const QString& data)
{
    QFile config(data + "/postgresql.conf");
    if (!config.open(QIODevice::Append))
        return failure("cannot write postgresql.conf");
    // %2 appears four times and one arg() call fills them all. A copied cluster needs these lines
    // again because the template's lines name the maker's folder and port.
    config.write(QStringLiteral("listen_addresses = '127.0.0.1,::1'\nport = %1\n"
                                "unix_socket_directories = '%2'\nssl = on\nssl_cert_file = '%2/server.crt'\n"
                                "ssl_key_file = '%2/server.key'\nssl_ca_file = '%2/ca.crt'\nfsync = off\n"
                                "max_connections = 200\n")
                     .arg(m_port)
                     .arg(m_folder.path())
                     .toUtf8());
    return {};
}

Status PostgresTestCluster::startFresh()
{
    if (!m_folder.isValid())
        return failure("no temporary folder");
    m_port = freeLoopbackPort();
    const QString data = m_folder.filePath("data");
    ::chmod(QFile::encodeName(m_folder.path()).constData(), 0755);
    // The server's user needs to own the folder: initdb creates the data folder in it, and the
    // server its socket.
    if (!giveToServer(m_folder.path()))
        return failure("the postgres system user is missing");

    // The CA and the server's certificate, for the two loopback addresses:
    // passwords come over IPv4, certificate logins over IPv6 (pg_hba tells
    // them apart by address). The name localhost is deliberately not in it.
    QFile extension(m_folder.filePath("server.ext"));
    if (!extension.open(QIODevice::WriteOnly) || extension.write("subjectAltName=IP:127.0.0.1,IP:::1\n") < 0)
        return failure("cannot write the certificate extension");
    // Closing writes the buffered text out before openssl, another process, reads the file.
    extension.close();
    // The order counts: the CA is made first, then the server's key and request, and the last step
    // signs that request with the CA. -nodes leaves the keys without a passphrase, so the server
    // can start unattended.
    const QStringList steps[] = {
        { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt", "-days", "2",
            "-subj", "/CN=Tolvan test CA" },
        { "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
            "/CN=Tolvan test server" },
        { "x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-out",
            "server.crt", "-days", "2", "-extfile", "server.ext" },
    };
    for (const auto& step : steps) {
        if (Status made = run("openssl", step, false); !made)
            return made;
    }
    ::chmod(QFile::encodeName(m_folder.filePath("server.key")).constData(), 0600);
    // The server refuses a private key that others can read or that belongs to an unrelated user.
    // ca.key is not handed over, since only the openssl runs use it.
    for (const char* file : { "server.key", "server.crt", "ca.crt" })
        giveToServer(m_folder.filePath(file));

    QFile passwordFile(m_folder.filePath("superuser.pw"));
    if (!passwordFile.open(QIODevice::WriteOnly) || passwordFile.write(kSuperuserPassword.toUtf8() + "\n") < 0)
        return failure("cannot write the superuser password");
    passwordFile.close();
    // initdb runs as the server's user and has to read this file.
    giveToServer(passwordFile.fileName());
    if (Status made = run(kBin + "initdb",
            // No waiting for the disk: the cluster lives as long as the test
            // process (the server runs with fsync off as well).
            { "-D", data, "-U", "postgres", "--auth=scram-sha-256", "--pwfile", passwordFile.fileName(), "-E", "UTF8",
                "--locale=C", "--no-sync" },
            true);
        !made)
        return made;
    // Removed once initdb has read it, so it does not end up in the template.
    QFile::remove(passwordFile.fileName());

    if (Status configured = appendServerConfig(data); !configured)
        return configured;
    QFile access(data + "/pg_hba.conf");
    // Truncated because the server goes by the first matching line, and initdb's own rules would
    // come before these. A connection that matches no line is refused.
    if (!access.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failure("cannot write pg_hba.conf");
    // The superuser only on the socket; users only over TLS: passwords from
    // 127.0.0.1, client certificates from ::1.
    access.write("local all postgres scram-sha-256\n"
                 "hostssl all all 127.0.0.1/32 scram-sha-256\n"
                 "hostssl all all ::1/128 cert\n");
    access.close();
    if (Status started = restart(); !started)
        return started;

    // Database and schema become part of the template, so copies need no install of their own.
    if (Status made = createDatabase("tolvan"); !made)
        return made;
    return psql("tolvan", { "-f", QStringLiteral(TOLVAN_SOURCE_DIR "/platform/cloud/sql/postgres-schema.sql") });
}

Status PostgresTestCluster::restart()
{
    const QString data = m_folder.filePath("data");
    if (m_running) {
        if (Status stopped = run(kBin + "pg_ctl", { "-D", data, "-m", "fast", "-w", "stop" }, true); !stopped)
            return stopped;
        // Cleared before the new start, so that after a failed start the destructor does not try
        // to stop a server that is down.
        m_running = false;
    }
    // -w returns once the server accepts connections, so queries may follow directly. The port
    // comes from the unchanged configuration and stays the same over a restart.
    if (Status started = run(kBin + "pg_ctl", { "-D", data, "-l", data + "/server.log", "-w", "start" }, true);
        !started)
        return started;
    m_running = true;
    return {};
}

Status PostgresTestCluster::addUser(const QString& name, const QString& password)
{
    // Name and password travel as psql variables, so no SQL text is put together here.
    return psql("tolvan", { "-v", "user=" + name, "-v", "password=" + password, "-f",
        QStringLiteral(TOLVAN_SOURCE_DIR "/platform/cloud/sql/postgres-add-user.sql") });
}

Status PostgresTestCluster::createDatabase(const QString& name)
{
    // Connects to "postgres" because the new database does not exist yet. The double quotes keep
    // the name's case: Test1 would otherwise become test1.
    return psql("postgres", { "-c", "CREATE DATABASE \"" + name + "\"" });
}

Result<QString> PostgresTestCluster::runScript(const QString& database, const QString& file)
{
    // run() joins both output channels, so notices that psql prints are part of the returned text
    // too.
    QString output;
    if (Status ran = psql(database, { "-t", "-A", "-f", file }, &output); !ran)
        return ran.error();
    return output.trimmed();
}

Result<std::pair<QString, QString>> PostgresTestCluster::clientCertificate(const QString& user)
{
    const QString key = m_folder.filePath(user + ".key");
    const QString certificate = m_folder.filePath(user + ".crt");
    const QString request = m_folder.filePath(user + ".csr");
    if (Status made = run("openssl",
            { "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request, "-subj", "/CN=" + user }, false);
        !made)
        return made.error();
    // The new files have full paths, while the CA's are found through run()'s working folder;
    // ca.key came along with the template. The CN has to equal the role's name, which "cert"
    // logins compare.
    if (Status signedByCa = run("openssl",
            { "x509", "-req", "-in", request, "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                certificate, "-days", "2" },
            false);
        !signedByCa)
        return signedByCa.error();
    ::chmod(QFile::encodeName(key).constData(), 0600);
    return std::pair { certificate, key };
}

PostgresServerSettings PostgresTestCluster::settings(const QString& user, const QString& database) const
{
    PostgresServerSettings settings;
    // An address and not "localhost": the certificate names only addresses, and the IPv4 one meets
    // the password line of pg_hba.conf.
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = m_port;
    settings.database = database;
    settings.user = user;
    settings.rootCertificate = caCertificate();
    return settings;
}

Result<QString> PostgresTestCluster::superuser(const QString& sql, const QString& database)
{
    // -t and -A leave bare values, so a count arrives as "3" and a newline, and trimming gives
    // "3".
    QString output;
    if (Status ran = psql(database, { "-t", "-A", "-c", sql }, &output); !ran)
        return ran.error();
    return output.trimmed();
}

} // namespace Platform
