#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace Platform {

// The four entry types of the system log, from least to most severe.
enum class LogType { Debug, Info, Error, Fault };

struct LogEntry {
    std::string subsystem;
    std::string category;
    LogType type { LogType::Info };
    std::string message;

    bool operator==(const LogEntry&) const = default;
};

// Where entries end up: journald when it listens, else standard error; tests
// install a capturing sink. Implementations are called from any thread and
// must be thread-safe.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogEntry& entry) = 0;
};

// One handle of the system log per subsystem and category. Writing never
// fails as seen by the caller. The message is data: it is never interpreted
// as a format string.
class SystemLogger {
public:
    SystemLogger(std::string subsystem, std::string category);

    const std::string& subsystem() const { return m_subsystem; }
    const std::string& category() const { return m_category; }

    bool isEnabled(LogType type) const;
    void write(LogType type, std::string_view message) const;

private:
    std::string m_subsystem;
    std::string m_category;
};

// The process-wide sink. The default is chosen on first use: journald when
// its socket exists, standard error otherwise.
LogSink& currentLogSink();

// Replaces the process-wide sink while it lives; restores the previous one
// when destroyed. For tests.
class ScopedLogSink {
public:
    explicit ScopedLogSink(LogSink& sink);
    ~ScopedLogSink();
    ScopedLogSink(const ScopedLogSink&) = delete;
    ScopedLogSink& operator=(const ScopedLogSink&) = delete;

private:
    LogSink* m_previous;
};

std::unique_ptr<LogSink> makeJournaldLogSink();
std::unique_ptr<LogSink> makeStderrLogSink();

} // namespace Platform
