#pragma once

#include <TolvanAnalytics/SuiteAnalyticsClient.h>

#include <memory>
#include <optional>
#include <string>

namespace TolvanAnalytics {

class AnalyticsLogFile;

// Our own suite analytics client: it sends nothing anywhere, and records
// every call as one line of the analytics log (client "suite"). It keeps the
// user id and the default event parameters, and an event's line carries them:
// its parameters are the defaults overlaid with the event's own (absent as
// null), and "user_id" is the last id set (null before one is).
//
// Without a log file it keeps its state and writes nothing. Called on the
// analytics queue only; shares the log file.
class SuiteAnalyticsClientImpl final : public SuiteAnalyticsClient {
public:
    explicit SuiteAnalyticsClientImpl(std::shared_ptr<AnalyticsLogFile> file);

    // SuiteAnalyticsClient
    void setUserID(const std::string& id) override;
    void setDefaultEventParameters(const AnalyticsProperties& parameters) override;
    void setUserProperty(const std::string& name, const std::optional<std::string>& value) override;
    void logEvent(const std::string& name, const AnalyticsProperties& parameters) override;

private:
    std::shared_ptr<AnalyticsLogFile> m_file;
    std::optional<std::string> m_userID;
    // Holds no absent values: a null default is removed.
    AnalyticsProperties m_defaultEventParameters;
};

} // namespace TolvanAnalytics
