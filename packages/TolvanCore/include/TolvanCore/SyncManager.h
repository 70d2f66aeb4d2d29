#pragma once

#include <TolvanDI/DI.h>

#include <functional>
#include <memory>
#include <optional>

#include <Platform/Result.h>
#include <Platform/Value.h>

#include <QString>
#include <variant>

namespace Platform {
class CloudContainer;
}

namespace TolvanCore {

// What the application asks of the sync engine: whether it runs, and one
// round of sync now. Main thread only.
class SyncManager {
public:
    // What the settings window shows: synced (when, if a run ended this
    // process), the error of the last run, a run going on, or off.
    struct Status {
        struct Synced {
            std::optional<Platform::Timestamp> date;
        };
        struct Failed {
            Platform::Error error;
        };
        struct InProgress { };
        struct Disabled { };
        std::variant<Synced, Failed, InProgress, Disabled> state { Synced {} };

        // "Synced 5 minutes ago", "Error: …", "Syncing..."; empty when off.
        // `now` is the moment relative dates are measured from.
        std::optional<QString> localizedDescription(Platform::Timestamp now) const;
        std::optional<QString> localizedDescription() const;
    };
    static constexpr const char* kDidChangeStatusNotification = "SyncManagerDidChangeStatus";

    // Runs on the main queue once the round has ended, with its outcome.
    using Completion = std::function<void(Platform::Status)>;

    virtual ~SyncManager() = default;

    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool isEnabled) = 0;
    // A round while disabled does nothing and completes at once with success.
    virtual void sync(Completion completion = {}) = 0;
    virtual Status status() const { return Status { Status::Disabled {} }; }
    // Whether the account of the `cloudContainer` registration can be used:
    // without an identity it answers false at once on the calling thread,
    // else on the main queue with the account query's error, if any.
    static void checkCloudKitAvailability(std::function<void(bool, std::optional<Platform::Error>)> completion);

    // Starts a round whenever another device changed the account's data.
    virtual void registerForChangeNotifications() { }

    // Ends sync for the rest of the process, at quit, while the main loop can
    // still turn: saves are no longer tracked, no round starts again (one
    // asked for completes at once), and the round under way is cancelled and
    // waited for. Nothing of it reaches the main queue after the return.
    virtual void stop() { }
};

// The cloud container named by the "sync-server" setting, read once.
std::shared_ptr<Platform::CloudContainer> cloudContainer(const TolvanDI::DI&);

// The process's one sync manager, made on first resolution on the main thread.
std::shared_ptr<SyncManager> syncManager(const TolvanDI::DI&);

} // namespace TolvanCore
