#pragma once

#include <Platform/Result.h>

#include <QString>

#include <optional>
#include <string_view>

namespace Tolvan {

// Whether Tolvan starts with the desktop session: our autostart entry
// ($XDG_CONFIG_HOME/autostart/tolvan.desktop). Main thread only.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    // The entry exists and does not say Hidden=true.
    virtual bool isRegistered() const = 0;
    // Writes or removes the entry; an error when that failed.
    [[nodiscard]] virtual Platform::Status setRegistered(bool registered) = 0;
};

// Where sync stands, as the settings show it beside the sync switch.
struct SyncStatus {
    enum class State { Disabled, Idle, Syncing, Synced };
    State state { State::Disabled };

    // The line beside the switch; none when there is nothing to say.
    std::optional<QString> localizedDescription() const;

    bool operator==(const SyncStatus&) const = default;
};

// Posted on the default notification center, on the main queue, whenever
// the sync manager's status changes.
inline constexpr std::string_view kSyncManagerDidChangeStatus = "SyncManagerDidChangeStatus";

// The sync engine as the settings drive it. A manager that cannot sync
// (no sync backend on this installation) refuses to be enabled: isEnabled
// stays false. Main thread only.
class SyncManager {
public:
    virtual ~SyncManager() = default;
    virtual bool isEnabled() const = 0;
    // Switching off stops and clears the sync state.
    virtual void setEnabled(bool enabled) = 0;
    // Starts one sync; nothing when disabled.
    virtual void sync() = 0;
    virtual SyncStatus status() const = 0;
};

} // namespace Tolvan
