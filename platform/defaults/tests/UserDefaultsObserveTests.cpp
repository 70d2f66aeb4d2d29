/*
 * Pins down when, where and with what observers are called, mostly on a store without a file.
 * observe() calls back at once with the current value, and later whenever the value a reader would
 * get changes, on the thread that made the change. The fixture gathers those values in m_seen, so
 * tests compare whole histories. An observation lasts only as long as the returned handle, which
 * is why the tests keep it in a local.
 */
#include "DefaultsTestSupport.h"

#include <Platform/UserDefaultsImpl.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace Platform;
namespace fs = std::filesystem;

namespace {

using Values = std::vector<std::optional<DefaultsValue>>;

class UserDefaultsObserveTest : public testing::Test {
protected:
    // The caller must hold on to the result; discarding it would end the observation right after
    // the initial call.
    AnyCancellable record(const QString& key)
    {
        return m_defaults.observe(key, [this](const auto& value) { m_seen.push_back(value); });
    }

    UserDefaultsImpl m_defaults;
    Values m_seen;
};

TEST_F(UserDefaultsObserveTest, SeesTheInitialValueThenEachChangeUntilCancelled)
{
    m_defaults.set("key", 1);
    auto observation = record("key");
    EXPECT_EQ(m_seen, Values { DefaultsValue(1) });

    // Four changes add three entries: "other" is a different key, and the removal arrives as an
    // empty optional.
    m_defaults.set("key", 2);
    m_defaults.set("other", 3);
    m_defaults.remove("key");
    m_defaults.set("key", "text");
    EXPECT_EQ(m_seen, (Values { DefaultsValue(1), DefaultsValue(2), std::nullopt, DefaultsValue("text") }));

    observation.cancel();
    m_defaults.set("key", 4);
    EXPECT_EQ(m_seen.size(), 4u);
}

TEST_F(UserDefaultsObserveTest, DestroyingTheCancellableEndsTheObservation)
{
    {
        auto observation = record("key");
    }
    m_defaults.set("key", 1);
    EXPECT_EQ(m_seen, Values { std::nullopt });
}

TEST_F(UserDefaultsObserveTest, OnlyChangesOfTheEffectiveValueNotify)
{
    // Of the seven calls that follow, three alter what a reader gets: to 5, to 6 and to 5.0. The
    // first remove finds nothing stored and stays silent.
    auto observation = record("key");
    m_defaults.remove("key");
    m_defaults.registerDefaults({ { "key", 5 } });
    m_defaults.set("key", 5);                       // stored now, but reads the same
    m_defaults.registerDefaults({ { "key", 6 } });  // hidden by the stored value
    m_defaults.set("key", 5);
    m_defaults.remove("key");                       // the new registered value shows
    m_defaults.set("key", 5.0);                     // a double is not the integer 5

    EXPECT_EQ(m_seen, (Values { std::nullopt, DefaultsValue(5), DefaultsValue(6), DefaultsValue(5.0) }));
}

TEST_F(UserDefaultsObserveTest, SeveralObserversOfOneKeyAllHear)
{
    Values other;
    auto first = record("key");
    auto second = m_defaults.observe("key", [&](const auto& value) { other.push_back(value); });
    m_defaults.set("key", true);

    EXPECT_EQ(m_seen, (Values { std::nullopt, DefaultsValue(true) }));
    EXPECT_EQ(other, m_seen);
}

TEST_F(UserDefaultsObserveTest, CallbackMayUseTheStoreWithoutDeadlock)
{
    // A callback runs outside the lock: reading, writing and observing from
    // inside it must work.
    AnyCancellable inner;
    auto observation = m_defaults.observe("source", [&](const auto& value) {
        if (!value)
            return;
        // Writing comes before observing "mirror", so the inner observer starts with 1 and not
        // with an empty value. The second write then reaches it as a nested notification with 2.
        m_defaults.set("mirror", *value);
        // Without this check the second change would replace the inner observation and record an
        // initial value again.
        if (!inner.isActive())
            inner = record("mirror");
    });

    m_defaults.set("source", 1);
    m_defaults.set("source", 2);

    EXPECT_EQ(m_defaults.integer("mirror"), 2);
    EXPECT_EQ(m_seen, (Values { DefaultsValue(1), DefaultsValue(2) }));
}

TEST_F(UserDefaultsObserveTest, CancellingInsideANotificationStopsTheOtherObserversPendingCall)
{
    // Declared ahead of the first callback, which captures it by reference, and filled in later so
    // that its observer is registered second.
    AnyCancellable second;
    auto first = m_defaults.observe("key", [&](const auto& value) {
        // The initial call carries no value, so cancelling waits for the real change, when the
        // second observer's call is still due.
        if (value)
            second.cancel();
    });
    second = record("key");

    m_defaults.set("key", 1);
    EXPECT_EQ(m_seen, Values { std::nullopt });
}

TEST(UserDefaultsObserveLifetimeTest, CancellingAfterTheStoreIsGoneDoesNothing)
{
    AnyCancellable observation;
    {
        UserDefaultsImpl defaults;
        // The handle outlives the store here, so cancelling it must not reach into the destroyed
        // object.
        observation = defaults.observe("key", [](const auto&) {});
    }
    observation.cancel();
    EXPECT_FALSE(observation.isActive());
}

TEST(UserDefaultsObserveThreadTest, CallbackRunsOnTheThreadThatMadeTheChange)
{
    UserDefaultsImpl defaults;
    std::vector<std::thread::id> threads;
    auto observation = defaults.observe("key", [&](const auto&) { threads.push_back(std::this_thread::get_id()); });

    std::thread::id writer;
    std::thread thread([&] {
        writer = std::this_thread::get_id();
        defaults.set("key", 1);
    });
    thread.join();

    // Both the vector and the writer's id are read after join(), so the other thread's writes are
    // complete and visible. The first entry comes from the initial call made by observe() on this
    // thread.
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[0], std::this_thread::get_id());
    EXPECT_EQ(threads[1], writer);
}

// The observer is told as the value changes, before the file is written;
// what another reader of the file sees follows once it is.
TEST(UserDefaultsObserveFileTest, NotificationComesAtOnceAndTheFileFollows)
{
    QTemporaryDir temporary;
    const fs::path file = fs::path(temporary.path().toStdString()) / "defaults.json";
    UserDefaultsImpl defaults(file);
    std::optional<std::int64_t> seen;
    auto observation = defaults.observe("key", [&](const auto& value) {
        // The initial call finds no stored value and must be skipped, as there is nothing to
        // dereference.
        if (value)
            seen = *value->asInteger();
    });

    defaults.set("key", 7);
    EXPECT_EQ(seen, 7);
    // The second instance below loads from the file, so the write has to be finished first.
    defaults.synchronize();
    EXPECT_EQ(UserDefaultsImpl(file).integer("key"), 7);
}

} // namespace
