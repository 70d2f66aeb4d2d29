#pragma once

#include <TolvanApp/SelfInvalidatingTimer.h>

#include <Platform/Cancellable.h>
#include <Platform/Scheduler.h>

#include <memory>
#include <optional>

namespace Tolvan {

class MainViewModel;

// Gets the panel ready for its next showing while it is hidden: a new item
// in the history brings the panel back to the history; items written back to
// the clipboard while the history is shown rebuild it (a pinboard stays);
// a search still on screen after 10 s hidden is cleared.
//
// Main thread only. Started when the panel starts hiding and stopped when it
// shows; stopping drops the subscriptions and the pending reset. It keeps a
// reference to the panel's model, which outlives it (both belong to the
// panel controller).
class ClosedStateManager final {
public:
    static constexpr Platform::Duration kSearchResetDelay { 10.0 };

    // The main scheduler when null.
    explicit ClosedStateManager(MainViewModel& mainViewModel, Platform::Scheduler* scheduler = nullptr);
    ~ClosedStateManager();
    ClosedStateManager(const ClosedStateManager&) = delete;
    ClosedStateManager& operator=(const ClosedStateManager&) = delete;

    void start();
    void stop();

    bool isWatching() const { return !m_cancellables.isEmpty(); }
    bool hasPendingSearchReset() const { return m_searchResetTimer.has_value(); }

private:
    void returnToHistory(bool created, bool restored);
    void resetSearch();

    MainViewModel& m_mainViewModel;
    Platform::Scheduler& m_scheduler;
    Platform::CancellableSet m_cancellables;
    std::optional<SelfInvalidatingTimer> m_searchResetTimer;
    // Lives as long as this manager: the timer's block holds it weakly.
    std::shared_ptr<ClosedStateManager*> m_lifetime;
};

} // namespace Tolvan
