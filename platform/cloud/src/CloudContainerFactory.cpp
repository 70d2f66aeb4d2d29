#include <Platform/CloudContainer.h>
#include <Platform/LocalCloudContainer.h>
#include <Platform/LocalCloudServer.h>
#include <Platform/PostgresCloudContainer.h>
#include <Platform/SecretStore.h>
#include <Platform/SystemLog.h>

#include <QUrl>

namespace Platform {

namespace {

// Answers every request with NotAuthenticated: what sync sees when the
// configured server cannot be had. Stateless; thread-safe.
class UnavailableCloudDatabase final : public CloudDatabase {
public:
    // CloudDatabase
    CloudModifyResult<QString> modifyZones(const std::vector<QString>&, const std::vector<QString>&,
        const CancelToken&) override
    {
        return { {}, {}, makeCloudError(CloudErrorCode::NotAuthenticated) };
    }
    CloudModifyResult<CloudSubscription> modifySubscriptions(const std::vector<CloudSubscription>&,
        const std::vector<QString>&, const CancelToken&) override
    {
        return { {}, {}, makeCloudError(CloudErrorCode::NotAuthenticated) };
    }
    std::optional<CloudError> fetchZoneChanges(const std::vector<CloudZoneFetch>&, const CloudFetchSink&,
        const CancelToken&) override
    {
        return makeCloudError(CloudErrorCode::NotAuthenticated);
    }
    CloudRecordsResult modifyRecords(const std::vector<CloudRecord>&, const std::vector<CloudRecordID>&,
        const PerRecordCallback&, const CancelToken&) override
    {
        return { {}, {}, makeCloudError(CloudErrorCode::NotAuthenticated) };
    }
};

class NoRegistration final : public CloudNotificationRegistration { };

// A container without an account: no identity token, so sync stays idle.
class UnavailableCloudContainer final : public CloudContainer {
public:
    // CloudContainer
    std::optional<QString> identityToken() const override { return std::nullopt; }
    void accountStatus(std::function<void(CloudAccountStatus, const std::optional<CloudError>&)> callback) override
    {
        callback(CloudAccountStatus::NoAccount, std::nullopt);
    }
    std::shared_ptr<CloudDatabase> privateDatabase() override { return m_database; }
    std::unique_ptr<CloudNotificationRegistration> registerForChangeNotifications(std::function<void()>,
        std::function<void(const CloudError&)>) override
    {
        return std::make_unique<NoRegistration>();
    }

private:
    std::shared_ptr<CloudDatabase> m_database = std::make_shared<UnavailableCloudDatabase>();
};

// A password login finds its password in the desktop keyring, asked on the
// thread that connects (never the main one: an unlock may wait for the user).
// No keyring, or no entry, gives none: the account check then answers
// noAccount with 9 and says to store one or to log in by certificate.
PostgresCloudContainer::PasswordSource postgresPasswordSource(const PostgresServerSettings& settings)
{
    return [store = makeSecretStore(), server = settings.serverWithoutQuery(), user = settings.user] {
        auto password = store->syncPassword(server, user);
        if (!password) {
            SystemLogger("app.tolvan.Tolvan", "LocalCloud")
                .write(LogType::Error, "The keyring cannot be read (code " + std::to_string(password.error().code())
                        + "); log in by client certificate where no keyring runs");
            return std::optional<QString>();
        }
        return *password;
    };
}

std::shared_ptr<CloudContainer> unavailable(const char* why)
{
    // The setting's value may hold a path or an address: never logged.
    SystemLogger("app.tolvan.Tolvan", "LocalCloud").write(LogType::Error, why);
    return std::make_shared<UnavailableCloudContainer>();
}

} // namespace

std::shared_ptr<CloudContainer> makeCloudContainer(const QString& identifier, const QString& server)
{
    QString path;
    if (server.isEmpty()) {
        path = LocalCloudServer::defaultFilePath(identifier);
    } else if (server.startsWith(QLatin1String("file:"))) {
        const QUrl url(server);
        if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty())
            return unavailable("The sync-server setting is not a valid file URI; sync stays off");
        path = url.toLocalFile();
    } else if (server.startsWith(QLatin1String("postgresql:"))) {
        auto settings = PostgresServerSettings::parse(server);
        if (!settings) {
            // The reason is our own fixed text; the URI itself is never logged.
            SystemLogger("app.tolvan.Tolvan", "LocalCloud")
                .write(LogType::Error, "The sync-server setting is refused (" + settings.error().message
                        + "); sync stays off");
            return std::make_shared<UnavailableCloudContainer>();
        }
        return std::make_shared<PostgresCloudContainer>(*settings, postgresPasswordSource(*settings),
            PostgresCloudContainer::Options {});
    } else {
        return unavailable("The sync-server setting has an unknown scheme; sync stays off");
    }
    auto opened = LocalCloudServer::openFile(path);
    if (!opened) {
        SystemLogger("app.tolvan.Tolvan", "LocalCloud")
            .write(LogType::Error, "The cloud server file cannot be opened (code " + std::to_string(opened.error().code())
                    + "); sync stays off");
        return std::make_shared<UnavailableCloudContainer>();
    }
    return std::make_shared<LocalCloudContainer>(*opened);
}

} // namespace Platform
