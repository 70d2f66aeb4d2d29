#pragma once

#include <Platform/Result.h>

#include <QString>

#include <memory>
#include <optional>

namespace Platform {

// The keyring holds only the sync server's password, so its failures are
// filed under the cloud domain, numbered apart from the request codes.
enum class SecretStoreErrorCode : int {
    // No secret service answers on the session bus (no keyring running).
    Unavailable = 101,
    // The keyring answered with an error (locked and the unlock refused, ...).
    Failed = 102,
};
constexpr ErrorDomain errorDomainOf(SecretStoreErrorCode) { return ErrorDomain::Cloud; }

// The password of a sync server's user, kept in the desktop keyring.
//
// Calls block and may wait for the user to unlock the keyring: run them on a
// worker thread, never the main one. Thread-safe. A lookup that finds nothing
// answers an empty optional, which is not an error; an error text never holds
// the password.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // `server` is the server's URI without its query; `user` the role.
    virtual Result<std::optional<QString>> syncPassword(const QString& server, const QString& user) = 0;
    // An empty password removes the entry.
    virtual Status setSyncPassword(const QString& server, const QString& user, const QString& password) = 0;
};

// The keyring through libsecret, schema "app.tolvan.Tolvan.SyncPassword" with
// the attributes "server" and "user".
std::shared_ptr<SecretStore> makeSecretStore();

} // namespace Platform
