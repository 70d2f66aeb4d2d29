#pragma once

#include <Platform/UserDefaults.h>

#include <QString>

#include <memory>
#include <optional>

namespace TolvanConfig {

// Which user defaults a Config reads and writes: the standard ones, or those
// of a named suite. A plain value.
class ConfigSuite {
public:
    static ConfigSuite standard() { return ConfigSuite(std::nullopt); }
    static ConfigSuite shared(QString suiteName) { return ConfigSuite(std::move(suiteName)); }

    bool isStandard() const { return !m_suiteName.has_value(); }
    // Absent for the standard suite.
    const std::optional<QString>& suiteName() const { return m_suiteName; }

    // The suite's user defaults. A suite name the defaults layer refuses is a
    // programming error (suite names are constants of ours) and stops the
    // process.
    std::shared_ptr<Platform::UserDefaults> userDefaults() const;

    bool operator==(const ConfigSuite&) const = default;

private:
    explicit ConfigSuite(std::optional<QString> suiteName)
        : m_suiteName(std::move(suiteName))
    {
    }

    std::optional<QString> m_suiteName;
};

} // namespace TolvanConfig
