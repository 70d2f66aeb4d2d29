#pragma once

#include <TolvanAnalytics/ProjectAnalyticsClient.h>

#include <memory>
#include <optional>
#include <string>

namespace TolvanAnalytics {

class AnalyticsLogFile;

// Our own product-analytics client, made only when a project token is set.
// It sends nothing anywhere and never writes the token: it records every call
// as one line of the analytics log (client "project"). It keeps the distinct
// id and the super properties, and a tracked event's line carries them: its
// properties are the super properties overlaid with the event's own, and
// "user_id" is the distinct id (null before one is set).
//
// Without a log file it keeps its state and writes nothing. Called on the
// analytics queue only; shares the log file.
class ProjectAnalyticsClientImpl final : public ProjectAnalyticsClient {
public:
    explicit ProjectAnalyticsClientImpl(std::shared_ptr<AnalyticsLogFile> file);

    // ProjectAnalyticsClient
    void identify(const std::string& distinctID) override;
    void registerSuperProperties(const Properties& properties) override;
    void unregisterSuperProperty(const std::string& name) override;
    void setProfileProperties(const Properties& properties) override;
    void removeProfileProperties(const std::vector<std::string>& names) override;
    void track(const std::string& event, const Properties& properties) override;

private:
    std::shared_ptr<AnalyticsLogFile> m_file;
    std::optional<std::string> m_distinctID;
    Properties m_superProperties;
};

} // namespace TolvanAnalytics
