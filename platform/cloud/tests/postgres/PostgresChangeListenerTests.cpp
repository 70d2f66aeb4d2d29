#include "PostgresTestSupport.h"

#include <Platform/PostgresChangeListener.h>

namespace Platform {
namespace {

using namespace CloudTesting;
using namespace std::chrono_literals;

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

    ASSERT_TRUE(server->cluster().restart());
    ASSERT_TRUE(waitUntil([&] { return notices == 2 && listener->isListening(); }, 30000))
        << "after a lost connection, one notice: changes may have been missed";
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
