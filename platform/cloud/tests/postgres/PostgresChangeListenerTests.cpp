#include "PostgresTestSupport.h"

#include <Platform/PostgresChangeListener.h>

#include "CapturingLogSink.h"

#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace Platform {
namespace {

using namespace CloudTesting;
using namespace std::chrono_literals;

// Keeps what the process writes to standard error from its making until
// text() is read, and puts standard error back then.
class StandardErrorCapture {
public:
    StandardErrorCapture()
        : m_file(std::tmpfile())
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        if (m_file)
            ::dup2(::fileno(m_file), 2);
    }
    ~StandardErrorCapture() { text(); }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    std::string text()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, 2);
            ::close(m_saved);
            m_saved = -1;
        }
        if (!m_file)
            return {};
        std::rewind(m_file);
        std::string written;
        for (int character = std::fgetc(m_file); character != EOF; character = std::fgetc(m_file))
            written.push_back(char(character));
        std::fclose(m_file);
        m_file = nullptr;
        m_text += written;
        return m_text;
    }

private:
    std::FILE* m_file;
    int m_saved { -1 };
    std::string m_text;
};

class PostgresChangeListenerTest : public PostgresTest {
protected:
    std::unique_ptr<PostgresChangeListener> listen(const QString& device, std::optional<QString> password)
    {
        const QString role = *server->role("alice");
        return std::make_unique<PostgresChangeListener>(server->cluster().settings(role),
            [this, password] {
                ++passwordAsks;
                return password;
            },
            device, [this] { ++notices; }, [this](const CloudError& error) { failures.push_back(error.code); },
            kOptions);
    }

    static constexpr PostgresChangeListener::Options kOptions { 100ms, 1000ms };

    // Turns the loop until the listener has read from its connection once
    // more: a notice the server sent since is heard then.
    static bool heardItsConnection(PostgresChangeListener& listener)
    {
        auto* socket = listener.findChild<QSocketNotifier*>();
        if (!socket)
            return false;
        bool read = false;
        const QMetaObject::Connection watching
            = QObject::connect(socket, &QSocketNotifier::activated, [&read] { read = true; });
        const bool heard = waitUntil([&] { return read; });
        QObject::disconnect(watching);
        return heard;
    }

    int notices { 0 };
    std::vector<CloudErrorCode> failures;
    std::atomic<int> passwordAsks { 0 };
};

TEST_F(PostgresChangeListenerTest, HearsOtherDevicesOnlyAndOnceMoreAfterTheServerRestarts)
{
    const QString role = *server->role("alice");
    auto writer = server->postgresDatabase("alice", "device-1");
    auto own = server->postgresDatabase("alice", "device-2");
    ASSERT_FALSE(writer->modifyZones({ kMainZone }, {}, {}).error);
    ASSERT_FALSE(writer->modifySubscriptions({ { "private-changes", true } }, {}, {}).error);
    auto listener = listen("device-2", server->password(role));
    ASSERT_TRUE(waitUntil([&] { return listener->isListening(); }));

    ASSERT_FALSE(writer->modifyRecords({ itemRecord("a", "x") }, {}, {}, {}).error);
    ASSERT_TRUE(waitUntil([&] { return notices == 1; }));
    // Our own commit's notice is read on its own, then another device's
    // commit comes after it through the same channel.
    ASSERT_FALSE(own->modifyRecords({ itemRecord("b", "x") }, {}, {}, {}).error);
    ASSERT_TRUE(heardItsConnection(*listener));
    ASSERT_FALSE(writer->modifyRecords({ itemRecord("b2", "x") }, {}, {}, {}).error);
    ASSERT_TRUE(heardItsConnection(*listener));
    EXPECT_EQ(notices, 2) << "our own commits are not news";

    // The server's parting words to its idle connections go to our log as
    // severity and SQLSTATE, never as its text on standard error.
    CapturingLogSink log;
    StandardErrorCapture standardError;
    ASSERT_TRUE(server->cluster().restart());
    ASSERT_TRUE(waitUntil([&] { return notices == 3 && listener->isListening(); }, 30000))
        << "after a lost connection, one notice: changes may have been missed";
    EXPECT_EQ(standardError.text().find("terminating connection"), std::string::npos) << standardError.text();
    EXPECT_TRUE(log.contains("Server notice: FATAL SQLSTATE 57P01"));
    // The next commit's notice comes after any the reconnect gave.
    ASSERT_FALSE(writer->modifyRecords({ itemRecord("c", "x") }, {}, {}, {}).error)
        << "the database makes its connection again";
    ASSERT_TRUE(heardItsConnection(*listener));
    EXPECT_EQ(notices, 4) << "one notice for the reconnect";
    EXPECT_TRUE(failures.empty());
}

TEST_F(PostgresChangeListenerTest, WithoutAPasswordItFailsOnceAndStops)
{
    auto listener = listen("device-2", std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !failures.empty(); }));
    // A retry would start on the listener's timer after its first delay; a
    // timer of ours due later fires after it on the same loop, and the
    // password a retry asks for is asked once the pool is done.
    bool pastTheRetry = false;
    QTimer::singleShot(kOptions.firstRetry * 2, [&pastTheRetry] { pastTheRetry = true; });
    ASSERT_TRUE(waitUntil([&] { return pastTheRetry; }));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(passwordAsks, 1) << "no retry";
    EXPECT_EQ(failures, (std::vector<CloudErrorCode> { CloudErrorCode::NotAuthenticated }));
    EXPECT_FALSE(listener->isListening());
}

} // namespace
} // namespace Platform
