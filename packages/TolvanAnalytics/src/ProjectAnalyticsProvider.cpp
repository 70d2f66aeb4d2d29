#include <TolvanAnalytics/ProjectAnalyticsProvider.h>

namespace TolvanAnalytics {

namespace {

// The client's values: absent values left out.
ProjectAnalyticsClient::Properties presentValues(const AnalyticsProperties& properties)
{
    ProjectAnalyticsClient::Properties values;
    for (const auto& [key, value] : properties) {
        if (value)
            values.emplace(key, *value);
    }
    return values;
}

} // namespace

ProjectAnalyticsProvider::ProjectAnalyticsProvider(std::unique_ptr<ProjectAnalyticsClient> reporter)
    : m_reporter(std::move(reporter))
{
}

void ProjectAnalyticsProvider::setUserID(const std::string& id)
{
    if (!m_reporter)
        return;
    m_reporter->identify(id);
    m_reporter->setProfileProperties({ { kUserIDProfileProperty, AnalyticsPropertyValue(id) } });
}

void ProjectAnalyticsProvider::setUserProperties(const AnalyticsProperties& properties)
{
    if (!m_reporter)
        return;
    const auto values = presentValues(properties);
    std::vector<std::string> absentKeys;
    for (const auto& [key, value] : properties) {
        if (!value)
            absentKeys.push_back(key);
    }
    for (const auto& key : absentKeys)
        m_reporter->unregisterSuperProperty(key);
    // These three always run, also with nothing to remove or set, so the
    // client sees the same sequence for every call.
    m_reporter->removeProfileProperties(absentKeys);
    m_reporter->registerSuperProperties(values);
    m_reporter->setProfileProperties(values);
}

void ProjectAnalyticsProvider::logEvent(const std::string& name, const AnalyticsProperties& properties)
{
    if (!m_reporter)
        return;
    m_reporter->track(name, presentValues(properties));
}

} // namespace TolvanAnalytics
