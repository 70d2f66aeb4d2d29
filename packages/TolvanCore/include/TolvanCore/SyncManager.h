#pragma once

#include <TolvanDI/DI.h>

#include <functional>
#include <memory>
#include <optional>

#include <Platform/Result.h>

#include <QString>

#include <string_view>

namespace TolvanCore {

// Where sync stands, as the settings show it beside the sync switch.
struct SyncStatus {
    enum class State { Disabled, Idle, Syncing, Synced };
    State state { State::Disabled };

    // The line beside the switch; none when there is nothing to say.
    std::optional<QString> localizedDescription() const;

    bool operator==(const SyncStatus&) const = default;
};

// Posted on the default notification center, on the main queue, whenever
// a sync manager's status changes.
inline constexpr std::string_view kSyncManagerDidChangeStatus = "SyncManagerDidChangeStatus";

// What the application asks of the sync engine: whether it runs, and one
// round of sync now. Main thread only.
class SyncManager {
public:
    // Runs on the main queue once the round has ended, with its outcome.
    using Completion = std::function<void(Platform::Status)>;

    virtual ~SyncManager() = default;

    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool isEnabled) = 0;
    // A round while disabled does nothing and completes at once with success.
    virtual void sync(Completion completion = {}) = 0;
    virtual SyncStatus status() const = 0;
};

// The manager until the sync engine exists: it refuses to be enabled (there
// is nothing to sync with), never syncs, and completes every request at once
// with success. The user's choice is kept by whoever stores it ("enable-sync"),
// not here. Main thread only; no failure to report.
class InactiveSyncManager final : public SyncManager {
public:
    // SyncManager
    bool isEnabled() const override { return false; }
    void setEnabled(bool) override { }
    void sync(Completion completion = {}) override;
    SyncStatus status() const override { return {}; }
};

// The process's one sync manager, made on first resolution on the main thread.
std::shared_ptr<SyncManager> syncManager(const TolvanDI::DI&);

} // namespace TolvanCore
