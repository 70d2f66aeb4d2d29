#pragma once

#include <Platform/Result.h>

#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace TolvanConfig {

// Where remote flags come from. One instance per process (registration
// `remoteConfigProvider`); callable from any thread.
class RemoteConfigProvider {
public:
    // Every remote key with its value as text.
    using Values = std::map<QString, QString>;
    using FetchCompletion = std::function<void(const Platform::Result<Values>& result)>;

    virtual ~RemoteConfigProvider() = default;

    // Fetches the remote values and makes them current, then calls
    // `completion` once with every key and its text, or with the error; a
    // failed fetch leaves the current values as they were. The completion runs
    // on the thread the fetch completes on.
    virtual void fetch(FetchCompletion completion) = 0;

    // The current text value of one key; absent when the key has none.
    virtual std::optional<QString> value(const QString& key) const = 0;
};

} // namespace TolvanConfig
