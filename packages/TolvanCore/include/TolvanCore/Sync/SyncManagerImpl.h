#pragma once

#include <TolvanCore/Sync/SyncEngine.h>
#include <TolvanCore/SyncManager.h>

#include <Platform/Cancellable.h>
#include <Platform/CloudContainer.h>
#include <Platform/DispatchQueue.h>

#include <atomic>
#include <memory>

namespace Platform {
class PersistentContainer;
}

namespace TolvanCore {

// The sync engine of the process: the switch, the status, tracking of the
// view context's saves and the runs, one at a time on a worker queue.
//
// Thread: main thread only (checked); runs and tracking happen on its worker
// queue, status is written on the main queue and "SyncManagerDidChangeStatus"
// posted there once per change. Ownership: holds the container and the cloud
// container; the store must outlive it. Teardown: the destructor cancels the
// queue and waits for the worker while turning the main loop (a run waits on
// the main thread for its merges). Failure: a run's error becomes the status
// and goes to the completion; nothing is retried on its own, except a change
// registration whose login was refused: the next run that succeeds makes it
// again.
class SyncManagerImpl final : public SyncManager {
public:
    SyncManagerImpl(Platform::PersistentContainer& store, std::shared_ptr<Platform::CloudContainer> cloud);
    // The container is made on first need (sync switched on, or a change
    // registration), so a profile with sync off never opens a server.
    SyncManagerImpl(Platform::PersistentContainer& store,
        std::function<std::shared_ptr<Platform::CloudContainer>()> makeCloud);
    ~SyncManagerImpl() override;

    // SyncManager
    bool isEnabled() const override { return m_isEnabled; }
    void setEnabled(bool isEnabled) override;
    void sync(Completion completion = {}) override;
    Status status() const override { return m_status; }
    void registerForChangeNotifications() override;

    // Tests: a request size other than the server's usual.
    void setMaximumRecordsPerRequest(int maximum) { m_maxPerRequest = maximum; }
    // Whether no run waits for the account's answer (which a container may
    // give later, from another thread) and the worker has nothing queued or
    // running.
    bool isIdle() const { return m_pending.load() == 0 && m_awaitingAccount->load() == 0; }

    // Answers on the main queue whether the container's account can be used.
    static void checkCloudKitAvailability(const std::shared_ptr<Platform::CloudContainer>& cloud,
        std::function<void(bool, std::optional<Platform::Error>)> completion);

private:
    void performSync(Completion completion);
    void enqueue(std::function<void()> work);
    void setStatus(Status status);
    Sync::SyncEngine& engine();
    const std::shared_ptr<Platform::CloudContainer>& cloud();

    Platform::PersistentContainer& m_store;
    std::shared_ptr<Platform::CloudContainer> m_cloud;
    std::function<std::shared_ptr<Platform::CloudContainer>()> m_makeCloud;
    std::shared_ptr<Sync::UnsentKeys> m_unsentKeys { std::make_shared<Sync::UnsentKeys>() };
    std::unique_ptr<Platform::DispatchQueue> m_worker;
    std::shared_ptr<Platform::CloudDatabase> m_database; // set on main before the worker reads it
    std::unique_ptr<Sync::SyncEngine> m_engine; // worker only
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
    bool m_isEnabled { false };
    int m_maxPerRequest { 400 };
    Status m_status;
};

} // namespace TolvanCore
