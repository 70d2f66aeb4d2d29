#pragma once

#include <Platform/Result.h>

#include <TolvanLogging/InjectedLogger.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

namespace TolvanAnalytics {

// The local analytics log: one JSON object per line, appended to one file
// that stays open for the object's life. Each line starts with "timestamp"
// (UTC, ISO 8601 with milliseconds), "client" and "call", then the call's own
// fields. Text that is not valid UTF-8 is written with replacement
// characters, so every line parses.
//
// Thread-safe; identity type; shared by the clients that write to it.
class AnalyticsLogFile {
public:
    // Opens the file for appending, creating it with mode 0600, and narrows
    // an existing file to 0600. Refuses a relative path, a symbolic link, and
    // anything but a regular file. Error messages never name the file.
    [[nodiscard]] static Platform::Result<std::shared_ptr<AnalyticsLogFile>> open(const std::filesystem::path& path);

    ~AnalyticsLogFile();
    AnalyticsLogFile(const AnalyticsLogFile&) = delete;
    AnalyticsLogFile& operator=(const AnalyticsLogFile&) = delete;

    // A line that cannot be written is logged as an error (without its
    // content) and lost.
    void append(std::string_view client, std::string_view call, const nlohmann::ordered_json& fields);

private:
    explicit AnalyticsLogFile(int descriptor);

    std::mutex m_mutex;
    int m_descriptor;
    TolvanLogging::InjectedLogger m_logger { "AnalyticsLogFile" };
};

} // namespace TolvanAnalytics
