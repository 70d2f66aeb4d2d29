#include <Platform/LocalCloudServer.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace Platform {
namespace {

using namespace std::chrono_literals;

// One process of the pair: a LocalCloudProbe on the shared file, read line
// by line.
class Probe {
public:
    Probe(const QString& file, const QString& assets, const QString& busAddress, QStringList extra)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(TOLVAN_CLOUD_PROBE, QStringList { file, assets } + extra);
    }
    ~Probe()
    {
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }

    void send(const QByteArray& line) { m_process.write(line + "\n"); }

    // The next line that starts with `prefix`, skipping others; empty on timeout.
    QString waitFor(const QString& prefix, std::chrono::milliseconds timeout)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                m_seen.append(line);
                if (line.startsWith(prefix))
                    return line;
            }
            const auto left = timeout.count() - timer.elapsed();
            if (left <= 0 || !m_process.waitForReadyRead(int(left)))
                return m_process.canReadLine() ? waitFor(prefix, 0ms) : QString();
        }
    }
    bool hasSeen(const QString& line) const { return m_seen.contains(line); }
    qsizetype timesSeen(const QString& line) const { return m_seen.count(line); }
    // Every "change" line that arrived within `window`.
    int changesWithin(std::chrono::milliseconds window)
    {
        int count = 0;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < window.count()) {
            if (!waitFor("change", std::chrono::milliseconds(window.count() - timer.elapsed())).isEmpty())
                ++count;
        }
        return count;
    }

private:
    QProcess m_process;
    QStringList m_seen;
};

// A private session bus, as one login has, alive until destroyed; its
// address is empty when it did not start.
class SessionBus {
public:
    SessionBus()
    {
        m_process.start("dbus-run-session",
            { "--", "sh", "-c", "echo \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat >/dev/null" });
        if (m_process.waitForReadyRead(10000))
            m_address = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    ~SessionBus()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    const QString& address() const { return m_address; }

private:
    QProcess m_process;
    QString m_address;
};

// One private session bus for the processes, alive until the fixture ends.
class LocalCloudTwoProcessTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_FALSE(m_bus.address().isEmpty()) << "dbus-run-session did not start";
        m_busAddress = m_bus.address();
    }

    std::unique_ptr<Probe> startProbe(QStringList extra = {}, const QString& busAddress = {})
    {
        auto probe = std::make_unique<Probe>(m_folder.filePath("server.sqlite"), m_folder.filePath("assets"),
            busAddress.isEmpty() ? m_busAddress : busAddress, extra);
        EXPECT_FALSE(probe->waitFor("ready", 10s).isEmpty()) << "the probe did not start";
        return probe;
    }

    QTemporaryDir m_folder;
    SessionBus m_bus;
    QString m_busAddress;
};

TEST_F(LocalCloudTwoProcessTest, CommitReachesTheOtherProcessNeverItsOwn)
{
    auto first = startProbe();
    auto second = startProbe();
    first->send("commit a");
    ASSERT_EQ(first->waitFor("committed", 5s), "committed");
    EXPECT_FALSE(second->waitFor("change", 5s).isEmpty());
    EXPECT_EQ(first->changesWithin(300ms), 0) << "a device never hears its own commit";

    second->send("commit b");
    ASSERT_EQ(second->waitFor("committed", 5s), "committed");
    EXPECT_FALSE(first->waitFor("change", 5s).isEmpty());
}

// Any process may send the signal; a receiver takes only its own server's as a
// reason to fetch, whoever sent it.
TEST_F(LocalCloudTwoProcessTest, SignalsOfOtherServersAreSkipped)
{
    auto probe = startProbe();
    auto server = LocalCloudServer::openFile(m_folder.filePath("server.sqlite"), m_folder.filePath("assets"));
    ASSERT_TRUE(server);
    auto forge = [&](const QString& serverID) {
        QProcess sender;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
        sender.setProcessEnvironment(environment);
        sender.start("dbus-send", { "--session", "--type=signal", "/app/tolvan/LocalCloud",
                                      "app.tolvan.Tolvan.LocalCloud.Changed", "string:" + serverID, "string:Main",
                                      "string:another-device" });
        ASSERT_TRUE(sender.waitForFinished(5000));
        ASSERT_EQ(sender.exitCode(), 0);
    };
    forge(QString(64, QLatin1Char('0')));
    EXPECT_EQ(probe->changesWithin(500ms), 0);
    forge((*server)->serverID());
    EXPECT_FALSE(probe->waitFor("change", 5s).isEmpty());
}

// Two logins of one user share the server file, each with a session bus of
// its own that the other's signal never reaches: the file carries the news,
// and each still never hears its own commits.
TEST_F(LocalCloudTwoProcessTest, CommitReachesAProcessOnAnotherSessionBus)
{
    SessionBus otherLogin;
    ASSERT_FALSE(otherLogin.address().isEmpty()) << "a second dbus-run-session did not start";
    auto first = startProbe();
    auto second = startProbe({}, otherLogin.address());
    EXPECT_FALSE(first->hasSeen("failure"));
    EXPECT_FALSE(second->hasSeen("failure")) << "each has a bus";

    first->send("commit a");
    ASSERT_EQ(first->waitFor("committed", 5s), "committed");
    EXPECT_FALSE(second->waitFor("change", 10s).isEmpty());
    // Heard by the first after its own commit's check of the file had run
    // (the second heard that commit only through the same check).
    second->send("commit b");
    ASSERT_EQ(second->waitFor("committed", 5s), "committed");
    EXPECT_FALSE(first->waitFor("change", 10s).isEmpty());
    EXPECT_EQ(first->timesSeen("change"), 1) << "the first heard the second's commit, not its own";
}

TEST_F(LocalCloudTwoProcessTest, WithoutTheSignalTheFileCheckStandsIn)
{
    auto first = startProbe({ "--no-bus" });
    auto second = startProbe({ "--no-bus" });
    // Reported once, while registering, before the probe says it is ready.
    EXPECT_TRUE(first->hasSeen("failure"));
    EXPECT_TRUE(second->hasSeen("failure"));
    first->send("commit a");
    ASSERT_EQ(first->waitFor("committed", 5s), "committed");
    EXPECT_FALSE(second->waitFor("change", 5s).isEmpty()) << "the file's check sees the other process's commit";
    EXPECT_EQ(first->changesWithin(2500ms), 0) << "nor does the check report the device's own commit";
}

TEST_F(LocalCloudTwoProcessTest, ConcurrentRequestsEndAsOneGaplessSequence)
{
    auto first = startProbe();
    auto second = startProbe();
    first->send("burst 500 a");
    second->send("burst 500 b");
    EXPECT_EQ(first->waitFor("burst", 60s), "burst 0");
    EXPECT_EQ(second->waitFor("burst", 60s), "burst 0");

    auto server = LocalCloudServer::openFile(m_folder.filePath("server.sqlite"), m_folder.filePath("assets"));
    ASSERT_TRUE(server);
    // Both probes write as the one account of the file.
    auto database = (*server)->database("local:" + (*server)->serverID(), "reader");
    int records = 0;
    std::optional<ServerChangeToken> end;
    CloudFetchSink sink;
    sink.recordChanged = [&](const CloudRecord&) { ++records; };
    sink.zoneFetchCompleted = [&](const QString&, const std::optional<ServerChangeToken>& token,
                                  const std::optional<CloudError>&) { end = token; };
    ASSERT_FALSE(database->fetchZoneChanges({ { "Main", std::nullopt } }, sink, {}));
    EXPECT_EQ(records, 1000);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->sequence(), 1000) << "1000 writes took sequences 1 to 1000";
}

} // namespace
} // namespace Platform
