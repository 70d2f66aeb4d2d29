/*
 * Exercises a keyed store whose bodies run on the calling thread while a work item keeps the
 * store's serial queue busy. The cases go from plain reads and writes to nested bodies, which
 * depend on a thread-local chain of the stores the thread already holds, and end with threads
 * contending for one counter.
 */
#include <TolvanDI/AtomicStore.h>

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace TolvanDI {
namespace {

using Store = AtomicStore<std::string, int>;

TEST(AtomicStoreTest, QueueIsLabelledWithBundleIdentifierAndName)
{
    Store store("singletons");
    EXPECT_EQ(store.label(), "app.tolvan.Tolvan.singletons");
}

TEST(AtomicStoreTest, SetGetRemoveAndRemoveAll)
{
    Store store("test");
    EXPECT_EQ(store.get("a"), std::nullopt);

    store.set("a", 1);
    store.set("b", 2);
    store.set("a", 3);
    EXPECT_EQ(store.get("a"), 3);

    // Setting an empty optional erases the key: "a" held 3 and now reads as absent, while "b"
    // keeps its 2.
    store.set("a", std::nullopt);
    EXPECT_EQ(store.get("a"), std::nullopt);
    EXPECT_EQ(store.get("b"), 2);

    store.removeAll();
    EXPECT_EQ(store.get("b"), std::nullopt);
}

TEST(AtomicStoreTest, BodyRunsOnTheCallingThreadAndReturnsItsResult)
{
    Store store("test");
    std::thread::id bodyThread;
    const int result = store.sync([&](Store::Access& access) {
        bodyThread = std::this_thread::get_id();
        access.set("a", 41);
        return *access.get("a") + 1;
    });

    EXPECT_EQ(result, 42);
    EXPECT_EQ(bodyThread, std::this_thread::get_id());
}

TEST(AtomicStoreTest, AccessFromInsideABodyRunsInline)
{
    Store store("test");
    const auto inner = store.sync([&](Store::Access& access) {
        access.set("a", 1);
        EXPECT_TRUE(store.isCurrent());
        // Queuing this access would deadlock, because the queue stays blocked until the outer body
        // returns.
        return store.sync([&](Store::Access&) { return store.get("a"); });
    });

    EXPECT_EQ(inner, 1);
    EXPECT_FALSE(store.isCurrent());
}

TEST(AtomicStoreTest, InnerStoreAccessKeepsOuterStoreCurrent)
{
    Store outer("outer");
    Store inner("inner");
    outer.sync([&](Store::Access&) {
        inner.sync([&](Store::Access&) {
            // Reaching back into the outer store from here must not wait for it.
            outer.set("a", 1);
            // The innermost held store is now `inner`, so the check has to walk outwards along the
            // chain to find `outer`.
            EXPECT_TRUE(outer.isCurrent());
        });
    });

    EXPECT_EQ(outer.get("a"), 1);
}

TEST(AtomicStoreTest, BodiesOfManyThreadsRunOneAtATime)
{
    constexpr int kThreads = 8;
    constexpr int kIncrements = 300;
    Store store("test");
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < kIncrements; ++i) {
                store.sync([](Store::Access& access) {
                    // Read and write are separate steps, so overlapping bodies would lose
                    // increments and the total would fall short of 8 * 300 = 2400.
                    const int current = access.get("count").value_or(0);
                    access.set("count", current + 1);
                });
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(store.get("count"), kThreads * kIncrements);
}

} // namespace
} // namespace TolvanDI
