/*
 * Answers from a map keyed by the server and user pair, with one mutex over both the map and the
 * outage flag. An outage leaves the map alone, so stored passwords are found again once the flag
 * is cleared.
 */
#include "FakeSecretStore.h"

namespace Platform {

void FakeSecretStore::setUnavailable(bool unavailable)
{
    std::lock_guard lock(m_mutex);
    m_unavailable = unavailable;
}

Result<std::optional<QString>> FakeSecretStore::syncPassword(const QString& server, const QString& user)
{
    std::lock_guard lock(m_mutex);
    if (m_unavailable)
        return Error(SecretStoreErrorCode::Unavailable, "keyring: no secret service");
    auto found = m_passwords.find({ server, user });
    return found == m_passwords.end() ? std::optional<QString>() : std::optional(found->second);
}

Status FakeSecretStore::setSyncPassword(const QString& server, const QString& user, const QString& password)
{
    std::lock_guard lock(m_mutex);
    if (m_unavailable)
        return Error(SecretStoreErrorCode::Unavailable, "keyring: no secret service");
    // Erasing a pair that was never stored does nothing and still answers success.
    if (password.isEmpty())
        m_passwords.erase({ server, user });
    else
        m_passwords[{ server, user }] = password;
    return {};
}

} // namespace Platform
