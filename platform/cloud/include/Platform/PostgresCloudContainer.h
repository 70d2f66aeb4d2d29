#pragma once

#include <Platform/CloudContainer.h>
#include <Platform/PostgresChangeListener.h>
#include <Platform/PostgresCloudDatabase.h>
#include <Platform/PostgresServerSettings.h>

#include <memory>

namespace Platform {

// The container of one PostgreSQL role ("sync-server" names the server and
// the user). The identity token is SHA-256 of host, port, database and user,
// known without I/O. The account status connects and asks the server: a
// refused login or no password answers noAccount with 9; an unreachable
// server or a failed TLS handshake answers temporarilyUnavailable with 3 or 4.
//
// Thread-safe, except registerForChangeNotifications, which is called on the
// main thread: the listener lives there and its notices run there.
// accountStatus calls back on a pool thread.
class PostgresCloudContainer final : public CloudContainer {
public:
    using PasswordSource = PostgresCloudDatabase::PasswordSource;
    struct Options {
        QString assetCache; // empty: the user's cache folder
        PostgresChangeListener::Options listener;
    };

    PostgresCloudContainer(PostgresServerSettings settings, PasswordSource password, Options options);

    const QString& deviceID() const { return m_device; }

    // CloudContainer
    std::optional<QString> identityToken() const override;
    void accountStatus(std::function<void(CloudAccountStatus, const std::optional<CloudError>&)> callback) override;
    std::shared_ptr<CloudDatabase> privateDatabase() override;
    std::unique_ptr<CloudNotificationRegistration> registerForChangeNotifications(
        std::function<void()> onChange, std::function<void(const CloudError&)> onFailure) override;

    // The account status of an answer from checkAccount().
    static CloudAccountStatus accountStatusFor(const std::optional<CloudError>& error);

private:
    PostgresServerSettings m_settings;
    PasswordSource m_password;
    Options m_options;
    QString m_device;
    std::shared_ptr<PostgresCloudDatabase> m_database;
};

} // namespace Platform
