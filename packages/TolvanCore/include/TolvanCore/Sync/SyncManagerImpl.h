#pragma once

#include <TolvanCore/Sync/SyncEngine.h>
#include <TolvanCore/SyncManager.h>

#include <TolvanAnalytics/DIRegistrations.h>
#include <TolvanDI/Injected.h>

#include <Platform/Cancellable.h>
#include <Platform/CloudContainer.h>
#include <Platform/DispatchQueue.h>
#include <Platform/Scheduler.h>

#include <atomic>
#include <memory>
#include <string>

namespace Platform {
class PersistentContainer;
}

namespace TolvanCore {

namespace Sync {
class UntrackedSaves;
}

// The sync engine of the process: the switch, the status, tracking of the
// view context's saves and the runs, one at a time on a worker queue.
//
// Thread: main thread only (checked); runs and tracking happen on its worker
// queue, status is written on the main queue and "SyncManagerDidChangeStatus"
// posted there once per change. Analytics: each switch sets the user
// properties "sync_enabled" and "sync_available"; a run's error (not a
// cancellation) is logged as the event "sync_error". Each run packs its
// assets in a folder of its own (Sync::SyncAssetFolder), gone when it ends;
// the folders of a process that was killed go when the next manager is made.
// Ownership: holds the container and the cloud container; the store must
// outlive it. Teardown: `stop` (at quit, or else the destructor) cancels the
// queue and waits for the worker while turning the main loop (a run waits on
// the main thread for its merges). Failure: a run's error becomes the status
// and goes to the completion; a run or setup stopped by a newer request is no
// failure.
// Retries: a round that failed is asked for again on `scheduler`'s main-queue
// timer, after kFirstRetryDelay, twice as long after each retry that fails
// too, at most kLongestRetryDelay; a round that succeeds starts the delays
// over. Rounds asked for meanwhile (saves, notices) run as usual and leave
// the waiting retry as it is. A server of another schema is not retried:
// only its administrator mends it. A change registration whose login was
// refused is made again by the next run that succeeds. Change notices start
// one run at a time and queue at most one more.
class SyncManagerImpl final : public SyncManager {
public:
    static constexpr Platform::Duration kFirstRetryDelay { 10.0 };
    static constexpr Platform::Duration kLongestRetryDelay { 300.0 };

    SyncManagerImpl(Platform::PersistentContainer& store, std::shared_ptr<Platform::CloudContainer> cloud,
        Platform::Scheduler& scheduler = Platform::Scheduler::main());
    // The container is made on first need (sync switched on, or a change
    // registration), so a profile with sync off never opens a server.
    SyncManagerImpl(Platform::PersistentContainer& store,
        std::function<std::shared_ptr<Platform::CloudContainer>()> makeCloud,
        Platform::Scheduler& scheduler = Platform::Scheduler::main());
    ~SyncManagerImpl() override;

    // SyncManager
    bool isEnabled() const override { return m_isEnabled; }
    void setEnabled(bool isEnabled) override;
    void sync(Completion completion = {}) override;
    Status status() const override { return m_status; }
    void registerForChangeNotifications() override;
    void stop() override;

    // Tests: a request size other than the server's usual, for the runs
    // queued after this call (the engine may exist already: the switch
    // queues a tracking step that makes it).
    void setMaximumRecordsPerRequest(int maximum);
    // Whether no run waits for the account's answer (which a container may
    // give later, from another thread) and the worker has nothing queued or
    // running.
    bool isIdle() const { return m_pending.load() == 0 && m_awaitingAccount->load() == 0; }

    // Answers on the main queue whether the container's account can be used.
    static void checkCloudKitAvailability(const std::shared_ptr<Platform::CloudContainer>& cloud,
        std::function<void(bool, std::optional<Platform::Error>)> completion);

private:
    enum class NoticeRun { None, Running, RunningWithOneQueued };

    // No tracking, no notice and no run from now on; the run under way is
    // told to stop.
    void cancelEverything();

    void syncForNotice();
    // A round ended with `failure` (not a cancellation): a retry is due
    // unless one waits already.
    void scheduleRetry(const Platform::Error& failure);
    // A round got through, or sync is off: no retry waits, and the next
    // failure's starts at the first delay.
    void forgetRetries();
    void performSync(Completion completion);
    void enqueue(std::function<void()> work);
    void setStatus(Status status);
    void reportError(const Platform::Error& error);
    void setUserProperties();
    Sync::SyncEngine& engine();
    Sync::UntrackedSaves& untrackedSaves();
    // Worker: writes the view context's saves that the change log lacks.
    void trackSaves();
    const std::shared_ptr<Platform::CloudContainer>& cloud();

    Platform::PersistentContainer& m_store;
    Platform::Scheduler& m_scheduler;
    TolvanDI::Injected<std::shared_ptr<TolvanAnalytics::Analytics>> m_analytics { TolvanAnalytics::analytics };
    std::shared_ptr<Platform::CloudContainer> m_cloud;
    std::function<std::shared_ptr<Platform::CloudContainer>()> m_makeCloud;
    std::shared_ptr<Sync::UnsentKeys> m_unsentKeys { std::make_shared<Sync::UnsentKeys>() };
    std::unique_ptr<Platform::DispatchQueue> m_worker;
    std::shared_ptr<Platform::CloudDatabase> m_database; // set on main before the worker reads it
    std::unique_ptr<Sync::SyncEngine> m_engine; // worker only
    std::unique_ptr<Sync::UntrackedSaves> m_untrackedSaves; // worker only
    std::string m_viewContextName;
    bool m_engineHasDatabase { false }; // worker only
    std::shared_ptr<std::atomic<bool>> m_alive { std::make_shared<std::atomic<bool>>(true) };
    std::atomic<int> m_pending { 0 };
    // Shared with the account answers, which may come after the manager is gone.
    std::shared_ptr<std::atomic<int>> m_awaitingAccount { std::make_shared<std::atomic<int>>(0) };
    Platform::CancelToken m_runCancel;
    Platform::AnyCancellable m_saveObservation;
    std::unique_ptr<Platform::CloudNotificationRegistration> m_notices;
    int m_noticeRegistration { 0 }; // counts registrations, so a late failure ends only its own
    bool m_registerAfterNextRun { false }; // the registration's login was refused
    NoticeRun m_noticeRun { NoticeRun::None }; // runs asked for by change notices
    std::unique_ptr<Platform::TimerHandle> m_retry;
    Platform::Duration m_nextRetryDelay { kFirstRetryDelay };
    bool m_isEnabled { false };
    bool m_isStopped { false };
    int m_maxPerRequest { 400 };
    Status m_status;
};

} // namespace TolvanCore
