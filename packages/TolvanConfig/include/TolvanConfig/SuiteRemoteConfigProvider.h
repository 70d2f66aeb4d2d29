#pragma once

#include <TolvanConfig/RemoteConfigClient.h>
#include <TolvanConfig/RemoteConfigProvider.h>

#include <memory>
#include <mutex>

namespace TolvanConfig {

// The provider over the remote-configuration client. A value without text
// form would be handed out as the empty text; our client gives every value
// one. The client completes a fetch before `fetch` returns, on the calling
// thread (see RemoteConfigClient), so the completion never outlives the
// provider. Thread-safe.
class SuiteRemoteConfigProvider final : public RemoteConfigProvider {
public:
    // Uses the process's shared client, taken on first use.
    SuiteRemoteConfigProvider();
    // Uses the given client.
    explicit SuiteRemoteConfigProvider(std::shared_ptr<RemoteConfigClient> client);
    SuiteRemoteConfigProvider(const SuiteRemoteConfigProvider&) = delete;
    SuiteRemoteConfigProvider& operator=(const SuiteRemoteConfigProvider&) = delete;

    // RemoteConfigProvider
    void fetch(FetchCompletion completion) override;
    std::optional<QString> value(const QString& key) const override;

private:
    const std::shared_ptr<RemoteConfigClient>& client() const;

    mutable std::once_flag m_clientMade;
    mutable std::shared_ptr<RemoteConfigClient> m_client;
};

} // namespace TolvanConfig
