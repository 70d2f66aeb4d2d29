#pragma once

#include <Platform/CloudContainer.h>
#include <Platform/LocalCloudServer.h>

#include <chrono>
#include <memory>

namespace Platform {

// A container on the embedded server: its account is always available and is
// "local:" + SHA-256 of the server's canonical path; each container is a
// device of its own (a random id).
//
// Change notices travel as the session-bus signal
// app.tolvan.Tolvan.LocalCloud.Changed(server, zone, device) on
// /app/tolvan/LocalCloud, sent after each commit of this process; receivers
// skip other servers and their own device. A forged signal only causes a
// fetch. The signal reaches only this session bus, so a registration on a
// server file also watches the file and its write-ahead log, and reads the
// file's data_version (which only commits of other processes change) when
// they change: another login of the same user, on a bus of its own, is heard
// that way. Without a bus, or when subscribing fails, the registration
// reports onFailure once and relies on the file alone; where the file cannot
// be watched (or for an in-memory server without a bus) it checks
// data_version every poll interval instead.
//
// Thread-safe. Notification callbacks run on the registration's own thread.
class LocalCloudContainer final : public CloudContainer {
public:
    struct Options {
        bool useSessionBus { true };
        std::chrono::milliseconds pollInterval { 2000 };
    };
    LocalCloudContainer(std::shared_ptr<LocalCloudServer> server, Options options);
    explicit LocalCloudContainer(std::shared_ptr<LocalCloudServer> server)
        : LocalCloudContainer(std::move(server), Options {})
    {
    }

    const QString& deviceID() const { return m_device; }
    const std::shared_ptr<LocalCloudServer>& server() const { return m_server; }

    // CloudContainer
    std::optional<QString> identityToken() const override;
    void accountStatus(std::function<void(CloudAccountStatus, const std::optional<CloudError>&)> callback) override;
    std::shared_ptr<CloudDatabase> privateDatabase() override;
    std::unique_ptr<CloudNotificationRegistration> registerForChangeNotifications(
        std::function<void()> onChange, std::function<void(const CloudError&)> onFailure) override;

private:
    std::shared_ptr<LocalCloudServer> m_server;
    Options m_options;
    QString m_account;
    QString m_device;
    std::shared_ptr<CloudDatabase> m_database;
};

} // namespace Platform
