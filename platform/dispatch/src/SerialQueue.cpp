#include <Platform/DispatchQueue.h>

#include <Platform/BuildInfo.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <pthread.h>
#include <thread>

#include "CurrentQueue.h"

namespace Platform {

namespace {

int niceness(QueuePriority priority)
{
    switch (priority) {
    case QueuePriority::UserInteractive:
    case QueuePriority::UserInitiated:
    case QueuePriority::Default:
        return 0;
    case QueuePriority::Utility:
        return 5;
    case QueuePriority::Background:
        return 10;
    }
    return 0;
}

// The part of a queue its worker thread needs. The thread shares ownership,
// so a queue destroyed by one of its own work items leaves the thread with
// valid state to finish on.
struct QueueState {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> items;
    bool stopping { false };
};

// One worker thread that drains a FIFO of work items.
class SerialQueue final : public DispatchQueue {
public:
    SerialQueue(std::string label, QueuePriority priority)
        : m_label(std::move(label))
        , m_state(std::make_shared<QueueState>())
    {
        m_thread = std::thread([state = m_state, label = m_label, priority, self = this] {
            run(*state, label, priority, self);
        });
    }

    ~SerialQueue() override
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->stopping = true;
        }
        m_state->wake.notify_one();
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach(); // destroyed by its own work item: the loop ends after it
        else
            m_thread.join();
    }

    // DispatchQueue
    const std::string& label() const override { return m_label; }

    void async(std::function<void()> work) override
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->items.push_back(std::move(work));
        }
        m_state->wake.notify_one();
    }

    void sync(const std::function<void()>& work) override
    {
        if (isCurrent()) {
            work();
            return;
        }
        std::promise<void> done;
        auto finished = done.get_future();
        async([&] {
            work();
            done.set_value();
        });
        finished.wait();
    }

    bool isCurrent() const override { return CurrentQueue::isCurrent(this); }

private:
    static void run(QueueState& state, const std::string& label, QueuePriority priority, const DispatchQueue* queue)
    {
        // Thread names are limited to 15 characters: keep the distinctive tail.
        const std::string name = label.size() > 15 ? label.substr(label.size() - 15) : label;
        pthread_setname_np(pthread_self(), name.c_str());
        if (const int nice = niceness(priority); nice > 0) {
            // Lowering this thread's priority is best effort.
            [[maybe_unused]] int ignored = ::nice(nice);
        }
        CurrentQueue::Scope scope(queue);
        while (true) {
            std::function<void()> item;
            {
                std::unique_lock lock(state.mutex);
                state.wake.wait(lock, [&] { return state.stopping || !state.items.empty(); });
                if (state.items.empty())
                    return;
                item = std::move(state.items.front());
                state.items.pop_front();
            }
            item();
        }
    }

    std::string m_label;
    std::shared_ptr<QueueState> m_state;
    std::thread m_thread;
};

} // namespace

std::unique_ptr<DispatchQueue> makeSerialQueue(std::string label, QueuePriority priority)
{
    return std::make_unique<SerialQueue>(std::move(label), priority);
}

std::string queueLabel(std::string_view suffix)
{
    std::string label(kBundleIdentifier);
    label += '.';
    label += suffix;
    return label;
}

} // namespace Platform
