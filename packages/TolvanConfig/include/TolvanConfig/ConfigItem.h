#pragma once

#include <TolvanConfig/detail/Traits.h>

#include <QString>

#include <optional>
#include <utility>

namespace TolvanConfig {

// One setting or remote flag: its key and the value used whenever no usable
// stored or remote value exists. T must travel as JSON (see JsonCoding.h).
// Items are made by key-path functions (Config::KeyPath, RemoteConfig::KeyPath)
// that the wrappers call to resolve their item.
template<typename T>
struct ConfigItem {
    ConfigItem(QString itemKey, T itemDefault)
        : key(std::move(itemKey))
        , defaultValue(std::move(itemDefault))
    {
    }

    // An item of an absent-able type whose default is absent.
    explicit ConfigItem(QString itemKey)
        requires detail::isOptional<T>
        : key(std::move(itemKey))
        , defaultValue(std::nullopt)
    {
    }

    bool operator==(const ConfigItem&) const = default;

    QString key;
    T defaultValue;
};

} // namespace TolvanConfig
