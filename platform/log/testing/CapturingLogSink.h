#pragma once

#include <Platform/SystemLog.h>

#include <mutex>
#include <vector>

namespace Platform {

// Collects every entry written while it is installed (it installs itself for
// its lifetime).
class CapturingLogSink final : public LogSink {
public:
    CapturingLogSink();

    std::vector<LogEntry> entries() const;
    std::vector<std::string> messages() const;
    bool contains(std::string_view message) const;
    void clear();

    // LogSink
    void write(const LogEntry& entry) override;

private:
    mutable std::mutex m_mutex;
    std::vector<LogEntry> m_entries;
    ScopedLogSink m_scope;
};

} // namespace Platform
