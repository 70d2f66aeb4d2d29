#pragma once

#include <TolvanConfig/ConfigItem.h>
#include <TolvanConfig/DIRegistrations.h>
#include <TolvanConfig/JsonCoding.h>
#include <TolvanConfig/RemoteConfigProvider.h>

#include <TolvanDI/Injected.h>
#include <TolvanLogging/InjectedLogger.h>

#include <memory>
#include <optional>

namespace TolvanConfig {

// Reads one remote flag: the provider's current text for the flag's key,
// decoded as JSON into T (a Boolean flag reads the texts true and false, a
// text flag needs a JSON string). No text, an empty text, or a text that
// does not decode gives the item's default and logs why. Every read asks the
// provider again; nothing is cached and nothing waits for a fetch.
//
// The flag is named by a key-path function (see RemoteFlags.h):
//
//     TolvanConfig::RemoteConfig<bool> m_isManualReindexingEnabled { TolvanConfig::isManualReindexingEnabled };
//     if (m_isManualReindexingEnabled.wrappedValue()) ...
//
// A plain value. Like Injected, an instance is used by one thread at a time
// until its first read has resolved the provider and the logger.
template<typename T>
class RemoteConfig {
public:
    using Item = ConfigItem<T>;
    using KeyPath = Item (*)(const RemoteConfig&);

    explicit RemoteConfig(KeyPath keyPath)
        : m_itemResolver(keyPath)
    {
    }

    T wrappedValue() const
    {
        const std::shared_ptr<RemoteConfigProvider>& provider = *m_config;
        const Item item = m_itemResolver(*this);
        const std::optional<QString> text = provider->value(item.key);
        if (!text || text->isEmpty()) {
            m_logger->warning("No remote config available " + item.key.toStdString());
            return item.defaultValue;
        }
        auto decoded = decodeJson<T>(text->toUtf8());
        if (decoded)
            return std::move(decoded).value();
        m_logger->error("Failed to decode remote config " + item.key.toStdString() + ": " + text->toStdString() + " "
            + decoded.error().message);
        return item.defaultValue;
    }

private:
    KeyPath m_itemResolver;
    TolvanLogging::InjectedLogger m_logger { "RemoteConfig" };
    mutable TolvanDI::Injected<std::shared_ptr<RemoteConfigProvider>> m_config { remoteConfigProvider };
};

} // namespace TolvanConfig
