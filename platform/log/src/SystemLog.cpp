/*
 * Routes log entries from lightweight handles to one process-wide sink. A handle's write builds a
 * LogEntry from its own subsystem and category and passes it to whatever sink is current at that
 * moment: the override if one is set, else a default picked on first need. The built-in sinks turn
 * the entry into journald fields or a line of text. Handles keep no sink, so a changed override
 * also redirects handles that already exist.
 */
#include <Platform/SystemLog.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <mutex>
#include <sys/stat.h>

#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

#include <Platform/BuildInfo.h>

namespace Platform {

namespace {

// In syslog numbering a smaller number is more severe, so Fault (2) ranks above Error (3).
int journalPriority(LogType type)
{
    switch (type) {
    case LogType::Debug:
        return 7; // LOG_DEBUG
    case LogType::Info:
        return 6; // LOG_INFO
    case LogType::Error:
        return 3; // LOG_ERR
    case LogType::Fault:
        return 2; // LOG_CRIT
    }
    return 6;
}

const char* typeName(LogType type)
{
    switch (type) {
    case LogType::Debug:
        return "debug";
    case LogType::Info:
        return "info";
    case LogType::Error:
        return "error";
    case LogType::Fault:
        return "fault";
    }
    return "info";
}

class JournaldLogSink final : public LogSink {
public:
    // LogSink
    void write(const LogEntry& entry) override
    {
        const std::string identifier(kBundleIdentifier);
        // Every value is passed as a "%s" argument: the message never acts as
        // a format string.
        sd_journal_send("MESSAGE=%s", entry.message.c_str(),
            "PRIORITY=%d", journalPriority(entry.type),
            "SYSLOG_IDENTIFIER=%s", identifier.c_str(),
            "TOLVAN_SUBSYSTEM=%s", entry.subsystem.c_str(),
            "TOLVAN_CATEGORY=%s", entry.category.c_str(),
            nullptr);
    }
};

class StderrLogSink final : public LogSink {
public:
    // LogSink
    void write(const LogEntry& entry) override
    {
        // Held across both the print and the flush, so entries from several threads come out one
        // after the other.
        std::lock_guard lock(m_mutex);
        std::fprintf(stderr, "%s [%s] %s: %s\n", std::string(kBundleIdentifier).c_str(),
            typeName(entry.type), entry.category.c_str(), entry.message.c_str());
        std::fflush(stderr);
    }

private:
    std::mutex m_mutex;
};

bool journaldListens()
{
    struct stat info { };
    // A path that exists but is not a socket does not count.
    return ::stat("/run/systemd/journal/socket", &info) == 0 && S_ISSOCK(info.st_mode);
}

// TOLVAN_LOG=stderr keeps the log on the terminal even where journald runs,
// for debugging sessions and the whole-program tests.
bool stderrRequested()
{
    const char* value = std::getenv("TOLVAN_LOG");
    return value != nullptr && std::string_view(value) == "stderr";
}

LogSink& defaultSink()
{
    // Decided once: changing TOLVAN_LOG or the socket after the first use has no effect.
    static const std::unique_ptr<LogSink> sink
        = (journaldListens() && !stderrRequested()) ? makeJournaldLogSink() : makeStderrLogSink();
    return *sink;
}

// Not owned; null selects the default sink.
std::atomic<LogSink*> g_overrideSink { nullptr };

} // namespace

std::unique_ptr<LogSink> makeJournaldLogSink() { return std::make_unique<JournaldLogSink>(); }
std::unique_ptr<LogSink> makeStderrLogSink() { return std::make_unique<StderrLogSink>(); }

LogSink& currentLogSink()
{
    if (auto* sink = g_overrideSink.load())
        return *sink;
    return defaultSink();
}

// The exchange installs the new sink and fetches the previous override, possibly null, in one
// atomic step.
ScopedLogSink::ScopedLogSink(LogSink& sink)
    : m_previous(g_overrideSink.exchange(&sink))
{
}

// Writes the saved pointer back without looking at the current one, so nested scopes must end in
// reverse order of creation.
ScopedLogSink::~ScopedLogSink() { g_overrideSink.store(m_previous); }

SystemLogger::SystemLogger(std::string subsystem, std::string category)
    : m_subsystem(std::move(subsystem))
    , m_category(std::move(category))
{
}

bool SystemLogger::isEnabled(LogType) const
{
    // journald and standard error keep every type; the minimum level is
    // applied above this layer.
    return true;
}

void SystemLogger::write(LogType type, std::string_view message) const
{
    if (!isEnabled(type))
        return;
    currentLogSink().write(LogEntry { m_subsystem, m_category, type, std::string(message) });
}

} // namespace Platform
