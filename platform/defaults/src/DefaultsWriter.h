#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Platform {

// Runs the defaults' file write on a thread of its own, so that a change
// returns without waiting for the file and its syncs. Requests made while a
// write runs are served by one more write after it: a burst of changes costs
// at most two.
//
// Thread: request() from any thread. Destruction runs a requested write that
// has not started yet, then stops and joins the thread; write must not
// destroy the writer.
class DefaultsWriter {
public:
    explicit DefaultsWriter(std::function<void()> write);
    ~DefaultsWriter();

    DefaultsWriter(const DefaultsWriter&) = delete;
    DefaultsWriter& operator=(const DefaultsWriter&) = delete;

    void request();

private:
    void run();

    std::function<void()> m_write;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_isRequested { false };
    bool m_isStopping { false };
    std::thread m_thread;
};

} // namespace Platform
