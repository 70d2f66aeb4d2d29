#include <Platform/WaylandConnection.h>

#include "FakeCompositor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace Platform {
namespace {

constexpr auto kPatience = std::chrono::seconds(10);

std::shared_ptr<WaylandConnection> connectTo(const FakeCompositor& compositor)
{
    Result<std::shared_ptr<WaylandConnection>> connection = WaylandConnection::open(compositor.socketName());
    EXPECT_TRUE(connection) << (connection ? "" : connection.error().message);
    return connection ? *connection : nullptr;
}

TEST(WaylandConnection, NoCompositorAtTheNameIsAnError)
{
    FakeCompositor compositor; // makes sure XDG_RUNTIME_DIR exists
    const Result<std::shared_ptr<WaylandConnection>> connection = WaylandConnection::open("tolvan-test-nobody-listens");
    ASSERT_FALSE(connection);
    EXPECT_TRUE(hasCode(connection.error(), WaylandErrorCode::NoCompositor));
}

TEST(WaylandConnection, KnowsTheGlobalsAsSoonAsItIsOpen)
{
    FakeCompositor compositor;
    const std::shared_ptr<WaylandConnection> connection = connectTo(compositor);
    ASSERT_TRUE(connection);
    const std::optional<WaylandGlobal> dataControl = connection->global("zwlr_data_control_manager_v1");
    ASSERT_TRUE(dataControl);
    EXPECT_EQ(dataControl->version, 2u);
    EXPECT_TRUE(connection->global("wl_seat"));
    EXPECT_TRUE(connection->global("zwlr_foreign_toplevel_manager_v1"));
    EXPECT_FALSE(connection->global("ext_data_control_manager_v1"));
}

TEST(WaylandConnection, RunsPostedWorkInOrderOnItsOwnThread)
{
    FakeCompositor compositor;
    const std::shared_ptr<WaylandConnection> connection = connectTo(compositor);
    ASSERT_TRUE(connection);
    EXPECT_FALSE(connection->isCurrent());

    std::vector<int> order;
    std::promise<std::thread::id> ran;
    for (int step = 0; step < 50; ++step)
        connection->post([&order, step] { order.push_back(step); });
    connection->post([&] {
        EXPECT_TRUE(connection->isCurrent());
        ran.set_value(std::this_thread::get_id());
    });
    std::future<std::thread::id> done = ran.get_future();
    ASSERT_EQ(done.wait_for(kPatience), std::future_status::ready);
    EXPECT_NE(done.get(), std::this_thread::get_id());
    ASSERT_EQ(order.size(), 50u);
    for (int step = 0; step < 50; ++step)
        EXPECT_EQ(order[static_cast<std::size_t>(step)], step);
}

TEST(WaylandConnection, TellsOnceWhenTheCompositorGoesAwayAndDropsLaterWork)
{
    FakeCompositor compositor;
    const std::shared_ptr<WaylandConnection> connection = connectTo(compositor);
    ASSERT_TRUE(connection);
    std::promise<void> broke;
    int brokenCalls = 0;
    connection->addBrokenHandler([&] {
        ++brokenCalls;
        broke.set_value();
    });
    compositor.disconnectClients();
    ASSERT_EQ(broke.get_future().wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(connection->isBroken());
    EXPECT_EQ(brokenCalls, 1);
    bool ranLater = false;
    connection->post([&ranLater] { ranLater = true; });
    EXPECT_FALSE(ranLater);
}

} // namespace
} // namespace Platform
