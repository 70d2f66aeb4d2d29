/*
 * Answers remote config queries from a RemoteConfigClient, either the one given or the shared one,
 * which is looked up on first use. fetch() passes on the client's error, or collects the values
 * that are active once the client reports success.
 */
#include <TolvanConfig/SuiteRemoteConfigProvider.h>

#include <utility>

namespace TolvanConfig {

SuiteRemoteConfigProvider::SuiteRemoteConfigProvider() = default;

SuiteRemoteConfigProvider::SuiteRemoteConfigProvider(std::shared_ptr<RemoteConfigClient> client)
    : m_client(std::move(client))
{
}

const std::shared_ptr<RemoteConfigClient>& SuiteRemoteConfigProvider::client() const
{
    std::call_once(m_clientMade, [this] {
        if (!m_client)
            m_client = RemoteConfigClient::shared();
    });
    return m_client;
}

void SuiteRemoteConfigProvider::fetch(FetchCompletion completion)
{
    const auto& fetching = client();
    // The callback holds the client itself and not this provider, so it can still read the values
    // if the provider is gone by then. A key without a value is reported with an empty text.
    fetching->fetchAndActivate([client = fetching, completion = std::move(completion)](const Platform::Status& status) {
        if (status.isError()) {
            completion(status.error());
            return;
        }
        Values values;
        for (const QString& key : client->allKeys())
            values.emplace(key, client->value(key).value_or(QString()));
        completion(values);
    });
}

std::optional<QString> SuiteRemoteConfigProvider::value(const QString& key) const
{
    return client()->value(key);
}

} // namespace TolvanConfig
