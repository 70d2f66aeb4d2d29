#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace Platform {

// Bounds a freeze of the keyboard that a synchronous key grab starts in the
// X server: from begin() on, the keyboard is thawed by release(), or by a
// thread of its own once the limit has passed, whichever comes first, and
// exactly once. The thread is what keeps a busy or stuck main thread from
// holding the user's keyboard: it needs nothing from it.
//
// Thread-safe: begin() and release() may come from any thread. `thaw` runs on
// the thread that ends the hold (the caller of release(), or the hold's own
// thread at the limit) and must be thread-safe itself; it is told why.
// Destroying a hold that is held thaws it.
class KeyboardHold final {
public:
    enum class End { Released, LimitReached };

    KeyboardHold(std::chrono::milliseconds limit, std::function<void(End)> thaw);
    ~KeyboardHold();
    KeyboardHold(const KeyboardHold&) = delete;
    KeyboardHold& operator=(const KeyboardHold&) = delete;

    // The keyboard froze now. A hold already under way keeps its deadline.
    void begin();
    // Thaws now when held; answers whether it was.
    bool release();
    bool isHeld();

private:
    using Clock = std::chrono::steady_clock;

    void run();

    const std::chrono::milliseconds m_limit;
    const std::function<void(End)> m_thaw;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Clock::time_point> m_deadline;
    bool m_stopping { false };
    // Last: it starts once everything it reads is in place.
    std::thread m_thread;
};

} // namespace Platform
