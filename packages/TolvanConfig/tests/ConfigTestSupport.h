#pragma once

#include <TolvanLogging/LogLevel.h>
#include <TolvanLogging/Logger.h>
#include <TolvanLogging/LoggingConfiguration.h>

#include <CapturingLogSink.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace TolvanConfig::testing {

// The shell sets the level once per process; tests do the same, at debug so
// that every line is seen.
inline void configureLogging()
{
    static std::once_flag configured;
    std::call_once(configured, [] { TolvanLogging::loggingConfiguration().set(TolvanLogging::LogLevel::debug); });
}

// The system log types our loggers' levels are written with.
inline const Platform::LogType kWarningEntry = TolvanLogging::systemLogType(TolvanLogging::LogLevel::warning);
inline const Platform::LogType kErrorEntry = TolvanLogging::systemLogType(TolvanLogging::LogLevel::error);

// The entries one logger source wrote, as (type, message).
struct SourceEntry {
    Platform::LogType type;
    std::string message;

    bool operator==(const SourceEntry&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const SourceEntry& entry)
    {
        return out << "{" << static_cast<int>(entry.type) << ", \"" << entry.message << "\"}";
    }
};

inline std::vector<SourceEntry> entriesOf(const Platform::CapturingLogSink& sink, const std::string& source)
{
    std::vector<SourceEntry> entries;
    for (const auto& entry : sink.entries()) {
        if (entry.subsystem == source)
            entries.push_back({ entry.type, entry.message });
    }
    return entries;
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

// Sets an environment variable for the life of the scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name)
    {
        if (const char* previous = std::getenv(name))
            m_previous = previous;
        ::setenv(name, value.constData(), 1);
    }
    ~ScopedEnvironment()
    {
        if (m_previous)
            ::setenv(m_name, m_previous->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_previous;
};

} // namespace TolvanConfig::testing
