#pragma once

#include <TolvanDI/DI.h>

#include <functional>
#include <memory>
#include <optional>

#include <Platform/Result.h>

namespace TolvanCore {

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
};

// The manager until the sync engine exists: remembers the switch, never
// syncs, completes every request at once with success. Main thread only;
// no failure to report.
class InactiveSyncManager final : public SyncManager {
public:
    // SyncManager
    bool isEnabled() const override { return m_isEnabled; }
    void setEnabled(bool isEnabled) override { m_isEnabled = isEnabled; }
    void sync(Completion completion = {}) override;

private:
    bool m_isEnabled { false };
};

// The process's one sync manager, made on first resolution on the main thread.
std::shared_ptr<SyncManager> syncManager(const TolvanDI::DI&);

} // namespace TolvanCore
