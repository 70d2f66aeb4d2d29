#include <Platform/PostgresCloudContainer.h>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QUuid>

namespace Platform {

namespace {

// Owns the listener, which lives on the main thread; deleting it there keeps
// every callback on that thread and none after the registration is gone.
class PostgresNotificationRegistration final : public CloudNotificationRegistration {
public:
    explicit PostgresNotificationRegistration(QPointer<PostgresChangeListener> listener)
        : m_listener(std::move(listener))
    {
    }
    ~PostgresNotificationRegistration() override
    {
        if (!m_listener)
            return;
        if (QThread::currentThread() == m_listener->thread())
            delete m_listener.data();
        else
            m_listener->deleteLater();
    }

private:
    QPointer<PostgresChangeListener> m_listener;
};

} // namespace

PostgresCloudContainer::PostgresCloudContainer(PostgresServerSettings settings, PasswordSource password,
    Options options)
    : m_settings(std::move(settings))
    , m_password(std::move(password))
    , m_options(std::move(options))
    , m_device(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_database(std::make_shared<PostgresCloudDatabase>(m_settings, m_password, m_device, m_options.assetCache))
{
}

std::optional<QString> PostgresCloudContainer::identityToken() const { return m_settings.identityToken(); }

CloudAccountStatus PostgresCloudContainer::accountStatusFor(const std::optional<CloudError>& error)
{
    if (!error)
        return CloudAccountStatus::Available;
    switch (error->code) {
    case CloudErrorCode::NotAuthenticated:
    case CloudErrorCode::PermissionFailure:
        return CloudAccountStatus::NoAccount;
    case CloudErrorCode::NetworkUnavailable:
    case CloudErrorCode::NetworkFailure:
    case CloudErrorCode::ServiceUnavailable:
    case CloudErrorCode::ZoneBusy:
        return CloudAccountStatus::TemporarilyUnavailable;
    default:
        return CloudAccountStatus::CouldNotDetermine;
    }
}

void PostgresCloudContainer::accountStatus(
    std::function<void(CloudAccountStatus, const std::optional<CloudError>&)> callback)
{
    // Connecting may take up to the connect timeout and the keyring may wait
    // for an unlock: never on the caller's thread, which may be the main one.
    QThreadPool::globalInstance()->start([database = m_database, callback = std::move(callback)] {
        const auto error = database->checkAccount();
        callback(accountStatusFor(error), error);
    });
}

std::shared_ptr<CloudDatabase> PostgresCloudContainer::privateDatabase() { return m_database; }

std::unique_ptr<CloudNotificationRegistration> PostgresCloudContainer::registerForChangeNotifications(
    std::function<void()> onChange, std::function<void(const CloudError&)> onFailure)
{
    auto* listener = new PostgresChangeListener(
        m_settings, m_password, m_device, std::move(onChange), std::move(onFailure), m_options.listener);
    return std::make_unique<PostgresNotificationRegistration>(listener);
}

} // namespace Platform
