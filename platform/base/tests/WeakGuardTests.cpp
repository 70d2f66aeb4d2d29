#include <Platform/WeakGuard.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Platform::WeakGuard;
using Platform::WeakToken;

// Callbacks that run later, as a queue's would.
using Queue = std::vector<std::function<void()>>;

void drain(Queue& queue)
{
    Queue work;
    work.swap(queue);
    for (auto& task : work)
        task();
}

// An owner that posts callbacks touching its own state.
class Counter {
public:
    explicit Counter(Queue& queue, int* destroyed = nullptr)
        : m_queue(queue)
        , m_destroyed(destroyed)
    {
    }
    ~Counter()
    {
        if (m_destroyed)
            ++*m_destroyed;
    }

    void postIncrement()
    {
        m_queue.push_back([token = m_guard.token()] {
            if (Counter* self = token.get())
                ++self->m_count;
        });
    }
    int count() const { return m_count; }
    WeakToken<Counter> token() const { return m_guard.token(); }
    void invalidate() { m_guard.invalidate(); }

private:
    Queue& m_queue;
    int* m_destroyed;
    int m_count { 0 };
    WeakGuard<Counter> m_guard { this };
};

TEST(WeakGuardTest, CallbackReachesTheOwnerWhileItLives)
{
    Queue queue;
    Counter counter(queue);
    counter.postIncrement();
    counter.postIncrement();

    drain(queue);

    EXPECT_EQ(counter.count(), 2);
    EXPECT_EQ(counter.token().get(), &counter);
    EXPECT_FALSE(counter.token().isExpired());
}

TEST(WeakGuardTest, CallbackAfterTheOwnerIsDestroyedDoesNothing)
{
    Queue queue;
    int destroyed = 0;
    auto counter = std::make_unique<Counter>(queue, &destroyed);
    const WeakToken<Counter> token = counter->token();
    counter->postIncrement();

    counter.reset();
    ASSERT_EQ(destroyed, 1);
    drain(queue); // would write to freed memory without the guard (and fail under ASan)

    EXPECT_EQ(token.get(), nullptr);
    EXPECT_TRUE(token.isExpired());
}

TEST(WeakGuardTest, InvalidateExpiresTokensBeforeTheOwnerGoes)
{
    Queue queue;
    Counter counter(queue);
    const WeakToken<Counter> earlier = counter.token();
    counter.postIncrement();

    counter.invalidate();
    drain(queue);

    EXPECT_EQ(counter.count(), 0);
    EXPECT_EQ(earlier.get(), nullptr);
    EXPECT_EQ(counter.token().get(), nullptr) << "a token made after invalidate() is expired too";
}

TEST(WeakGuardTest, EmptyTokenAnswersNoOwner)
{
    const WeakToken<Counter> none;
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_TRUE(none.isExpired());
}

// Tokens cross threads: copied and dropped on another thread while the
// owner lives, they still answer it on its own thread, and expire with it.
TEST(WeakGuardTest, TokensMayBeCopiedAndDroppedOnOtherThreads)
{
    Queue queue;
    auto counter = std::make_unique<Counter>(queue);
    const WeakToken<Counter> token = counter->token();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([token] {
            for (int copy = 0; copy < 1000; ++copy) {
                const WeakToken<Counter> carried = token;
                (void)carried.isExpired();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(token.get(), counter.get());
    counter.reset();
    EXPECT_EQ(token.get(), nullptr);
}

} // namespace
