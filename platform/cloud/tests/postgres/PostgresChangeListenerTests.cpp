#include "PostgresTestSupport.h"

#include <Platform/PostgresChangeListener.h>

#include "CapturingLogSink.h"

#include <unistd.h>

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
            [password] { return password; }, device, [this] { ++notices; },
            [this](const CloudError& error) { failures.push_back(error.code); },
            PostgresChangeListener::Options { 100ms, 1000ms });
    }

    // Lets the loop run for a while, for notices that must not come.
    static void settle() { waitUntil([] { return false; }, 600); }

    int notices { 0 };
    std::vector<CloudErrorCode> failures;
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
    ASSERT_FALSE(own->modifyRecords({ itemRecord("b", "x") }, {}, {}, {}).error);
    settle();
    EXPECT_EQ(notices, 1) << "our own commits are not news";

    // The server's parting words to its idle connections go to our log as
    // severity and SQLSTATE, never as its text on standard error.
    CapturingLogSink log;
    StandardErrorCapture standardError;
    ASSERT_TRUE(server->cluster().restart());
    ASSERT_TRUE(waitUntil([&] { return notices == 2 && listener->isListening(); }, 30000))
        << "after a lost connection, one notice: changes may have been missed";
    EXPECT_EQ(standardError.text().find("terminating connection"), std::string::npos) << standardError.text();
    EXPECT_TRUE(log.contains("Server notice: FATAL SQLSTATE 57P01"));
    settle();
    EXPECT_EQ(notices, 2);
    ASSERT_FALSE(writer->modifyRecords({ itemRecord("c", "x") }, {}, {}, {}).error)
        << "the database makes its connection again";
    EXPECT_TRUE(waitUntil([&] { return notices == 3; }));
    EXPECT_TRUE(failures.empty());
}

TEST_F(PostgresChangeListenerTest, WithoutAPasswordItFailsOnceAndStops)
{
    auto listener = listen("device-2", std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !failures.empty(); }));
    settle();
    EXPECT_EQ(failures, (std::vector<CloudErrorCode> { CloudErrorCode::NotAuthenticated }));
    EXPECT_FALSE(listener->isListening());
}

} // namespace
} // namespace Platform
