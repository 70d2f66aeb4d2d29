#pragma once

#include <Platform/SecretStore.h>

#include <map>
#include <mutex>
#include <utility>

namespace Platform {

// A keyring in memory. Thread-safe. `setUnavailable` makes every call fail as
// when no secret service runs.
class FakeSecretStore final : public SecretStore {
public:
    void setUnavailable(bool unavailable);

    // SecretStore
    Result<std::optional<QString>> syncPassword(const QString& server, const QString& user) override;
    Status setSyncPassword(const QString& server, const QString& user, const QString& password) override;

private:
    std::mutex m_mutex;
    bool m_unavailable { false };
    std::map<std::pair<QString, QString>, QString> m_passwords;
};

} // namespace Platform
