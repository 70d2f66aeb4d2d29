#include <Platform/DispatchQueue.h>

#include <Platform/BuildInfo.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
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

// One worker thread that drains a FIFO of work items.
class SerialQueue final : public DispatchQueue {
public:
    SerialQueue(std::string label, QueuePriority priority)
        : m_label(std::move(label))
        , m_priority(priority)
        , m_thread([this] { run(); })
    {
    }

    ~SerialQueue() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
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
            std::lock_guard lock(m_mutex);
            m_items.push_back(std::move(work));
        }
        m_wake.notify_one();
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
    void run()
    {
        // Thread names are limited to 15 characters: keep the distinctive tail.
        const std::string name = m_label.size() > 15 ? m_label.substr(m_label.size() - 15) : m_label;
        pthread_setname_np(pthread_self(), name.c_str());
        if (const int nice = niceness(m_priority); nice > 0) {
            // Lowering this thread's priority is best effort.
            [[maybe_unused]] int ignored = ::nice(nice);
        }
        CurrentQueue::Scope scope(this);
        while (true) {
            std::function<void()> item;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_items.empty(); });
                if (m_items.empty())
                    return;
                item = std::move(m_items.front());
                m_items.pop_front();
            }
            item();
        }
    }

    std::string m_label;
    QueuePriority m_priority;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_items;
    bool m_stopping { false };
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
