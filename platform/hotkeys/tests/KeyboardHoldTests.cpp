#include "KeyboardHold.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace Platform {
namespace {

using namespace std::chrono_literals;

// What the hold thawed, in order, as its threads report it.
class Thaws {
public:
    void add(KeyboardHold::End end)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_ends.push_back(end);
        }
        m_changed.notify_all();
    }

    // Waits for the count; the hold's own thread thaws at the limit.
    std::vector<KeyboardHold::End> waitFor(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 20s, [&] { return m_ends.size() >= count; });
        return m_ends;
    }

    std::vector<KeyboardHold::End> now()
    {
        const std::lock_guard lock(m_mutex);
        return m_ends;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<KeyboardHold::End> m_ends;
};

using End = KeyboardHold::End;
constexpr auto kLimit = 30ms;

// Another hold with the same limit, begun now: once it has thawed, the limit
// of every hold begun before it has passed too.
void letTheLimitPass()
{
    Thaws thaws;
    KeyboardHold clock(kLimit, [&](End end) { thaws.add(end); });
    clock.begin();
    ASSERT_EQ(thaws.waitFor(1).size(), 1u);
}

TEST(KeyboardHoldTest, AHoldNobodyReleasesThawsOnceAtTheLimit)
{
    Thaws thaws;
    KeyboardHold hold(kLimit, [&](End end) { thaws.add(end); });
    hold.begin();
    // Begun again while held: still one hold.
    hold.begin();
    EXPECT_EQ(thaws.waitFor(1), std::vector<End>({ End::LimitReached }));
    EXPECT_FALSE(hold.release()) << "the limit ended it";
    letTheLimitPass();
    EXPECT_EQ(thaws.now(), std::vector<End>({ End::LimitReached }));

    // A later hold has a limit of its own.
    hold.begin();
    EXPECT_EQ(thaws.waitFor(2), std::vector<End>({ End::LimitReached, End::LimitReached }));
}

TEST(KeyboardHoldTest, AReleasedHoldThawsAtOnceAndNotAgainAtTheLimit)
{
    Thaws thaws;
    KeyboardHold hold(kLimit, [&](End end) { thaws.add(end); });
    EXPECT_FALSE(hold.release()) << "nothing held, nothing thawed";
    hold.begin();
    EXPECT_TRUE(hold.release());
    EXPECT_FALSE(hold.release());
    EXPECT_EQ(thaws.now(), std::vector<End>({ End::Released }));
    letTheLimitPass();
    EXPECT_EQ(thaws.now(), std::vector<End>({ End::Released }));
}

TEST(KeyboardHoldTest, EndingWhileHeldThaws)
{
    Thaws thaws;
    {
        KeyboardHold hold(1h, [&](End end) { thaws.add(end); });
        hold.begin();
    }
    EXPECT_EQ(thaws.waitFor(1), std::vector<End>({ End::Released }));
}

} // namespace
} // namespace Platform
