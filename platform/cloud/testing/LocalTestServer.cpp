/*
 * Drives one embedded server through the shared test interface: database handles, containers and
 * the test's own settings all end at the same LocalCloudServer. A container hears of changes
 * through the server's commit observer, and setCommitObserver() below fills that same place, so an
 * observer set after a container registered takes the notices away from it. Limits and the clock
 * are likewise set on the server, not on a single database.
 */
#include "LocalTestServer.h"

#include <Platform/LocalCloudContainer.h>

namespace Platform {

namespace {

// The program's container, with the server's commit observer in place of the
// session bus. A server has one observer: the latest registration hears.
class CommitNoticingContainer final : public CloudContainer {
public:
    explicit CommitNoticingContainer(std::shared_ptr<LocalCloudServer> server)
        : m_inner(std::make_shared<LocalCloudContainer>(server, LocalCloudContainer::Options { .useSessionBus = false }))
        , m_server(std::move(server))
    {
    }

    // CloudContainer
    std::optional<QString> identityToken() const override { return m_inner->identityToken(); }
    void accountStatus(std::function<void(CloudAccountStatus, const std::optional<CloudError>&)> callback) override
    {
        m_inner->accountStatus(std::move(callback));
    }
    std::shared_ptr<CloudDatabase> privateDatabase() override { return m_inner->privateDatabase(); }
    // The error callback is left unnamed and never called, because there is no bus here that could
    // fail.
    std::unique_ptr<CloudNotificationRegistration> registerForChangeNotifications(
        std::function<void()> onChange, std::function<void(const CloudError&)>) override
    {
        // The device ID is copied into the observer, so it does not need the container. With
        // device A registered, a commit by B calls onChange and one by A does not; account and
        // zone are ignored.
        m_server->setCommitObserver(
            [onChange = std::move(onChange), device = m_inner->deviceID()](const QString&, const QString&,
                const QString& committer) {
                if (committer != device)
                    onChange();
            });
        struct Registration final : CloudNotificationRegistration {
            // Shares ownership of the server, so the destructor can still clear the observer after
            // the container is gone.
            std::shared_ptr<LocalCloudServer> server;
            ~Registration() override { server->setCommitObserver({}); }
        };
        auto registration = std::make_unique<Registration>();
        registration->server = m_server;
        return registration;
    }

private:
    // Must stay declared before m_server: members are initialized in this order, and the
    // constructor moves the server pointer away when it fills m_server.
    std::shared_ptr<LocalCloudContainer> m_inner;
    std::shared_ptr<LocalCloudServer> m_server;
};

} // namespace

LocalTestServer::LocalTestServer(std::shared_ptr<LocalCloudServer> server)
    : m_server(std::move(server))
{
}

std::shared_ptr<CloudDatabase> LocalTestServer::database(const QString& account, const QString& device)
{
    return m_server->database(account, device);
}

std::shared_ptr<CloudContainer> LocalTestServer::container()
{
    return std::make_shared<CommitNoticingContainer>(m_server);
}

QString LocalTestServer::containerAccount()
{
    // Reads the identity from a throwaway container; the dereference counts on a token being
    // there.
    return *LocalCloudContainer(m_server, LocalCloudContainer::Options { .useSessionBus = false }).identityToken();
}

Status LocalTestServer::deleteZone(const QString& account, const QString& zone)
{
    return m_server->deleteZone(account, zone);
}

Result<std::int64_t> LocalTestServer::assetCount(const QString& account) { return m_server->assetCount(account); }

void LocalTestServer::setMaximumAssetBytes(qint64 bytes)
{
    // Starts from the server's current limits, so a batch size set earlier is handed back
    // unchanged.
    LocalCloudLimits limits = m_server->limits();
    limits.maximumAssetBytes = bytes;
    m_server->setLimits(limits);
}

void LocalTestServer::setFetchBatchSize(int changes)
{
    LocalCloudLimits limits = m_server->limits();
    limits.fetchBatchSize = changes;
    m_server->setLimits(limits);
}

void LocalTestServer::cancelDuringNextWrite(CancelToken token)
{
    // The server reads its clock inside the write, after the transaction began.
    m_server->setClock([token] {
        token.cancel();
        return CloudTimestamp { 1 };
    });
}

void LocalTestServer::setCommitObserver(
    std::function<void(const QString& account, const QString& zone, const QString& device)> observer)
{
    m_server->setCommitObserver(std::move(observer));
}

} // namespace Platform
