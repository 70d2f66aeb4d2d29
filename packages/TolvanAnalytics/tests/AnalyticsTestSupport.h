#pragma once

#include <TolvanAnalytics/AnalyticsProvider.h>
#include <TolvanAnalytics/ProjectAnalyticsClient.h>
#include <TolvanAnalytics/SuiteAnalyticsClient.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace TolvanAnalytics::Testing {

// Sets the minimum log level once per test process.
void configureLogging();

// "\"text\"", "5", "true"; "absent" for an absent value.
std::string describe(const std::optional<AnalyticsPropertyValue>& value);
// "{key: value, ...}" in key order.
std::string describe(const AnalyticsProperties& properties);
std::string describe(const ProjectAnalyticsClient::Properties& properties);

// Every line of the file, parsed; a line that does not parse fails the test.
std::vector<nlohmann::json> readJsonLines(const std::filesystem::path& file);

// Calls in the order they were made, across everything that writes to it.
class Journal {
public:
    void add(std::string entry);
    std::vector<std::string> entries() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// Writes "<name>.<operation>(...)" for each call, and notes calls made off
// the analytics queue and calls that overlap.
class RecordingProvider final : public AnalyticsProvider {
public:
    RecordingProvider(std::string name, Journal& journal);

    int callsOffQueue() const { return m_callsOffQueue; }
    bool sawOverlap() const { return m_sawOverlap; }

    // AnalyticsProvider
    void setUserID(const std::string& id) override;
    void setUserProperties(const AnalyticsProperties& properties) override;
    void logEvent(const std::string& name, const AnalyticsProperties& properties) override;

private:
    void record(std::string entry);

    std::string m_name;
    Journal& m_journal;
    std::atomic<int> m_callsOffQueue { 0 };
    std::atomic<bool> m_inCall { false };
    std::atomic<bool> m_sawOverlap { false };
};

class RecordingProjectClient final : public ProjectAnalyticsClient {
public:
    explicit RecordingProjectClient(Journal& journal);

    // ProjectAnalyticsClient
    void identify(const std::string& distinctID) override;
    void registerSuperProperties(const Properties& properties) override;
    void unregisterSuperProperty(const std::string& name) override;
    void setProfileProperties(const Properties& properties) override;
    void removeProfileProperties(const std::vector<std::string>& names) override;
    void track(const std::string& event, const Properties& properties) override;

private:
    Journal& m_journal;
};

class RecordingSuiteClient final : public SuiteAnalyticsClient {
public:
    explicit RecordingSuiteClient(Journal& journal);

    // SuiteAnalyticsClient
    void setUserID(const std::string& id) override;
    void setDefaultEventParameters(const AnalyticsProperties& parameters) override;
    void setUserProperty(const std::string& name, const std::optional<std::string>& value) override;
    void logEvent(const std::string& name, const AnalyticsProperties& parameters) override;

private:
    Journal& m_journal;
};

} // namespace TolvanAnalytics::Testing
