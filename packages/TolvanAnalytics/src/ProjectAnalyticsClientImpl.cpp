/*
 * Turns each client call into one record appended to the log, after updating the remembered id or
 * super properties where the call changes them. Only track() reads that state back; profile
 * properties are written out and not kept.
 */
#include "ProjectAnalyticsClientImpl.h"

#include "AnalyticsJson.h"
#include "AnalyticsLogFile.h"

namespace TolvanAnalytics {

namespace {

constexpr std::string_view kClient = "project";

} // namespace

ProjectAnalyticsClientImpl::ProjectAnalyticsClientImpl(std::shared_ptr<AnalyticsLogFile> file)
    : m_file(std::move(file))
{
}

void ProjectAnalyticsClientImpl::identify(const std::string& distinctID)
{
    m_distinctID = distinctID;
    if (m_file)
        m_file->append(kClient, "identify", { { "user_id", distinctID } });
}

void ProjectAnalyticsClientImpl::registerSuperProperties(const Properties& properties)
{
    for (const auto& [key, value] : properties)
        m_superProperties.insert_or_assign(key, value);
    if (m_file)
        m_file->append(kClient, "register_super_properties", { { "properties", toJson(properties) } });
}

void ProjectAnalyticsClientImpl::unregisterSuperProperty(const std::string& name)
{
    // Erasing a name that was not registered changes nothing, and the call is recorded all the
    // same.
    m_superProperties.erase(name);
    if (m_file)
        m_file->append(kClient, "unregister_super_property", { { "name", name } });
}

void ProjectAnalyticsClientImpl::setProfileProperties(const Properties& properties)
{
    if (m_file)
        m_file->append(kClient, "set_profile_properties", { { "properties", toJson(properties) } });
}

void ProjectAnalyticsClientImpl::removeProfileProperties(const std::vector<std::string>& names)
{
    if (m_file)
        m_file->append(kClient, "remove_profile_properties", { { "names", names } });
}

void ProjectAnalyticsClientImpl::track(const std::string& event, const Properties& properties)
{
    // Tracking changes no state, so without a file there is nothing to merge for.
    if (!m_file)
        return;
    // Merges into a copy, so an event's value wins for that event only: super properties {a: 1}
    // and event {a: 2, b: 3} give {a: 2, b: 3}, and the next event starts from {a: 1} again.
    Properties merged = m_superProperties;
    for (const auto& [key, value] : properties)
        merged.insert_or_assign(key, value);
    m_file->append(kClient, "track",
        {
            { "name", event },
            { "properties", toJson(merged) },
            { "user_id", m_distinctID ? nlohmann::ordered_json(*m_distinctID) : nlohmann::ordered_json(nullptr) },
        });
}

} // namespace TolvanAnalytics
