#include "BusyWait.h"

#include <sqlite3.h>

#include <algorithm>
#include <thread>

namespace Platform::detail {

namespace {

constexpr std::chrono::microseconds kFirstPause { 25 };
constexpr std::chrono::microseconds kLongestPause { 1000 };

} // namespace

void BusyWait::install(sqlite3* handle, std::chrono::milliseconds limit)
{
    m_limit = limit;
    if (limit.count() <= 0)
        sqlite3_busy_handler(handle, nullptr, nullptr);
    else
        sqlite3_busy_handler(handle, &BusyWait::waitOnce, this);
}

std::chrono::microseconds BusyWait::pause(int attempt, std::chrono::microseconds remaining)
{
    // Doubling from the first pause, so a wait of a few milliseconds costs
    // a handful of wake-ups and a long one a thousand a second at most.
    const int doublings = std::clamp(attempt, 0, 6);
    const std::chrono::microseconds grown = std::min(kFirstPause * (1 << doublings), kLongestPause);
    return std::max(std::chrono::microseconds(0), std::min(grown, remaining));
}

int BusyWait::waitOnce(void* self, int attempt)
{
    auto* wait = static_cast<BusyWait*>(self);
    const auto now = std::chrono::steady_clock::now();
    // SQLite counts the tries of one wait from zero.
    if (attempt == 0)
        wait->m_since = now;
    const auto remaining = std::chrono::duration_cast<std::chrono::microseconds>(wait->m_limit - (now - wait->m_since));
    if (remaining.count() <= 0)
        return 0;
    std::this_thread::sleep_for(pause(attempt, remaining));
    return 1;
}

} // namespace Platform::detail
