/*
 * Binds one embedded server to an account and a device identity, and hands out the database and
 * the change notices that belong to them. The constructor opens the database first and then, if
 * the session bus is wanted, has the server's commits sent out as notices.
 */
#include <Platform/LocalCloudContainer.h>

#include "LocalCloudNotices.h"

#include <QCryptographicHash>
#include <QUuid>

namespace Platform {

// The server must not be null. Its ID names the account, so containers on one server share the
// account, while the random device ID tells them apart.
LocalCloudContainer::LocalCloudContainer(std::shared_ptr<LocalCloudServer> server, Options options)
    : m_server(std::move(server))
    , m_options(options)
    , m_account(QStringLiteral("local:") + m_server->serverID())
    , m_device(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_database = m_server->database(m_account, m_device);
    if (m_options.useSessionBus) {
        // The observer holds a copy of the server ID instead of the server pointer, so the server
        // does not keep itself alive through its own observer.
        m_server->setCommitObserver([serverID = m_server->serverID()](const QString&, const QString& zone,
                                        const QString& device) { sendLocalCloudNotice(serverID, zone, device); });
    }
}

std::optional<QString> LocalCloudContainer::identityToken() const { return m_account; }

void LocalCloudContainer::accountStatus(
    std::function<void(CloudAccountStatus, const std::optional<CloudError>&)> callback)
{
    // The callback runs before this method returns.
    callback(CloudAccountStatus::Available, std::nullopt);
}

std::shared_ptr<CloudDatabase> LocalCloudContainer::privateDatabase() { return m_database; }

std::unique_ptr<CloudNotificationRegistration> LocalCloudContainer::registerForChangeNotifications(
    std::function<void()> onChange, std::function<void(const CloudError&)> onFailure)
{
    auto* receiver = new LocalCloudNoticeReceiver(m_server, m_device, m_options.useSessionBus, m_options.pollInterval,
        std::move(onChange), std::move(onFailure));
    return std::make_unique<LocalCloudNotificationRegistration>(receiver);
}

} // namespace Platform
