#include <Platform/SecretStore.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace Platform {
namespace {

// A session bus and an unlocked GNOME Keyring of the test's own, so that the
// real Secret Service answers without touching the user's keyring. libsecret
// reads the bus address once per process: the suite sets it up before the
// first call.
class SecretStoreImplTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_home = new QTemporaryDir();
        s_bus = new QProcess();
        s_bus->start("dbus-daemon", { "--session", "--nofork", "--print-address=1" });
        if (!s_bus->waitForReadyRead(10000)) {
            s_failure = "dbus-daemon did not start";
            return;
        }
        const QByteArray address = s_bus->readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        s_keyring = new QProcess();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", s_home->path());
        environment.insert("XDG_DATA_HOME", s_home->filePath("data"));
        environment.insert("XDG_RUNTIME_DIR", s_home->path());
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(address));
        s_keyring->setProcessEnvironment(environment);
        // The password on standard input makes the login keyring and unlocks
        // it (an empty one would leave it locked, with a prompt no one sees).
        s_keyring->start("gnome-keyring-daemon", { "--foreground", "--unlock", "--components=secrets" });
        if (!s_keyring->waitForStarted(10000)) {
            s_failure = "gnome-keyring-daemon did not start";
            return;
        }
        // No event loop runs here: the bytes go out only when waited for.
        s_keyring->write("test-keyring-password");
        s_keyring->waitForBytesWritten(5000);
        s_keyring->closeWriteChannel();

        // A store before the login keyring exists would ask a prompter that
        // cannot show: wait for the keyring's file first.
        QDeadlineTimer deadline(15000);
        while (!QFile::exists(s_home->filePath("data/keyrings/login.keyring"))) {
            if (deadline.hasExpired()) {
                s_failure = "gnome-keyring-daemon made no login keyring";
                return;
            }
            QThread::msleep(50);
        }
        auto store = makeSecretStore();
        for (;;) {
            // Ready once the login keyring takes a secret.
            Status answer = store->setSyncPassword("postgresql://probe", "probe", QStringLiteral("probe"));
            if (answer && store->setSyncPassword("postgresql://probe", "probe", QString()))
                break;
            if (deadline.hasExpired()) {
                s_failure = "the keyring did not answer: " + answer.error().message;
                return;
            }
            QThread::msleep(100);
        }
    }

    static void TearDownTestSuite()
    {
        for (QProcess* process : { s_keyring, s_bus }) {
            if (!process)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished();
            delete process;
        }
        delete s_home;
    }

    void SetUp() override { ASSERT_TRUE(s_failure.empty()) << s_failure; }

    static inline QTemporaryDir* s_home = nullptr;
    static inline QProcess* s_bus = nullptr;
    static inline QProcess* s_keyring = nullptr;
    static inline std::string s_failure;
};

TEST_F(SecretStoreImplTest, KeepsOnePasswordPerServerAndUserAndForgetsAnEmptyOne)
{
    auto store = makeSecretStore();
    const QString server = QStringLiteral("postgresql://db.example:5432/sync");
    Status stored = store->setSyncPassword(server, "alice", QStringLiteral("pässword one"));
    ASSERT_TRUE(stored) << stored.error().message;
    ASSERT_TRUE(store->setSyncPassword(server, "bob", QStringLiteral("bob's")));
    ASSERT_TRUE(store->setSyncPassword(server, "alice", QStringLiteral("pässword two")));

    auto alice = store->syncPassword(server, "alice");
    ASSERT_TRUE(alice) << alice.error().message;
    EXPECT_EQ(*alice, QStringLiteral("pässword two")) << "a second store replaces the first";
    EXPECT_EQ(*store->syncPassword(server, "bob"), QStringLiteral("bob's"));
    EXPECT_EQ(*store->syncPassword("postgresql://other:5432/sync", "alice"), std::nullopt)
        << "another server is another entry";

    ASSERT_TRUE(store->setSyncPassword(server, "alice", QString()));
    EXPECT_EQ(*store->syncPassword(server, "alice"), std::nullopt);
    EXPECT_EQ(*store->syncPassword(server, "bob"), QStringLiteral("bob's"));
    EXPECT_TRUE(store->setSyncPassword(server, "nobody", QString())) << "removing a missing entry is no error";
}

} // namespace
} // namespace Platform
