// libsecret (GLib) comes before any Qt header: GLib's headers use names that
// Qt defines as macros (signals, slots).
#include <libsecret/secret.h>

#include <Platform/SecretStore.h>

#include <memory>

namespace Platform {

namespace {

const SecretSchema* syncPasswordSchema()
{
    static const SecretSchema schema = {
        "app.tolvan.Tolvan.SyncPassword",
        SECRET_SCHEMA_NONE,
        {
            { "server", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "user", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// The keyring's message may name the service or the collection, never the
// secret; it is kept as the detail.
Error keyringError(GError* error)
{
    const bool unavailable = error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR;
    std::string message = std::string("keyring: ") + error->message;
    g_error_free(error);
    return Error(unavailable ? SecretStoreErrorCode::Unavailable : SecretStoreErrorCode::Failed, std::move(message));
}

// The keyring over the session bus: every call is a blocking libsecret call,
// safe from any thread.
class SecretStoreImpl final : public SecretStore {
public:
    // SecretStore
    Result<std::optional<QString>> syncPassword(const QString& server, const QString& user) override
    {
        GError* error = nullptr;
        const QByteArray serverText = server.toUtf8();
        const QByteArray userText = user.toUtf8();
        gchar* found = secret_password_lookup_sync(syncPasswordSchema(), nullptr, &error, "server",
            serverText.constData(), "user", userText.constData(), nullptr);
        if (error)
            return keyringError(error);
        if (!found)
            return std::optional<QString>();
        QString password = QString::fromUtf8(found);
        secret_password_free(found);
        return std::optional(password);
    }

    Status setSyncPassword(const QString& server, const QString& user, const QString& password) override
    {
        GError* error = nullptr;
        const QByteArray serverText = server.toUtf8();
        const QByteArray userText = user.toUtf8();
        if (password.isEmpty()) {
            secret_password_clear_sync(syncPasswordSchema(), nullptr, &error, "server", serverText.constData(), "user",
                userText.constData(), nullptr);
        } else {
            QByteArray secret = password.toUtf8();
            const QByteArray label = "Tolvan sync password for " + userText;
            secret_password_store_sync(syncPasswordSchema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                secret.constData(), nullptr, &error, "server", serverText.constData(), "user", userText.constData(),
                nullptr);
            secret.fill('\0');
        }
        if (error)
            return keyringError(error);
        return {};
    }
};

} // namespace

std::shared_ptr<SecretStore> makeSecretStore() { return std::make_shared<SecretStoreImpl>(); }

} // namespace Platform
