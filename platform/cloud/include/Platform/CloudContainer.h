#pragma once

#include <Platform/CloudDatabase.h>
#include <Platform/CloudError.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Platform {

enum class CloudAccountStatus : int {
    CouldNotDetermine = 0,
    Available = 1,
    Restricted = 2,
    NoAccount = 3,
    TemporarilyUnavailable = 4,
};

// Unregisters its change notifications when destroyed.
class CloudNotificationRegistration {
public:
    virtual ~CloudNotificationRegistration() = default;
};

// One cloud container ("iCloud.app.tolvan.Tolvan") as seen by one device.
// Thread-safe; callbacks run on a thread of the container's choosing, so
// receivers post to their own queue.
class CloudContainer {
public:
    virtual ~CloudContainer() = default;

    // The account's identity, without I/O; none when no account can be used.
    virtual std::optional<QString> identityToken() const = 0;
    virtual void accountStatus(std::function<void(CloudAccountStatus, const std::optional<CloudError>&)> callback) = 0;
    virtual std::shared_ptr<CloudDatabase> privateDatabase() = 0;
    // `onChange` hears (with no content) that another device committed;
    // notices may be merged or lost. `onFailure` runs at most once, when the
    // push channel cannot be had; a slower fallback then stands in. Destroy
    // the registration outside its own callbacks; none runs after it is gone.
    virtual std::unique_ptr<CloudNotificationRegistration> registerForChangeNotifications(
        std::function<void()> onChange, std::function<void(const CloudError&)> onFailure)
        = 0;
};

// The container named by the setting "sync-server", read once at start:
// empty → the embedded server's default file; a "file:" URI → that file; a
// "postgresql:" URI → that PostgreSQL server, the password (if any) from the
// desktop keyring. A server that cannot be opened, or a refused URI, gives a
// container without an identity token (sync then stays idle) and one log line
// that never repeats the setting.
std::shared_ptr<CloudContainer> makeCloudContainer(const QString& identifier, const QString& server);

} // namespace Platform
