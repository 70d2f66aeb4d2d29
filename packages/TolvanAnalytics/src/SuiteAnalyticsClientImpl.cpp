/*
 * Writes each suite call to the log as one record. The user id and default event parameters are
 * also kept, for logEvent() to add to later events, while user properties are written and
 * forgotten.
 */
#include "SuiteAnalyticsClientImpl.h"

#include <TolvanAnalytics/AnalyticsEvent.h>

#include "AnalyticsJson.h"
#include "AnalyticsLogFile.h"

namespace TolvanAnalytics {

namespace {

constexpr std::string_view kClient = "suite";

nlohmann::ordered_json optionalText(const std::optional<std::string>& text)
{
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

} // namespace

SuiteAnalyticsClientImpl::SuiteAnalyticsClientImpl(std::shared_ptr<AnalyticsLogFile> file)
    : m_file(std::move(file))
{
}

void SuiteAnalyticsClientImpl::setUserID(const std::string& id)
{
    m_userID = id;
    if (m_file)
        m_file->append(kClient, "set_user_id", { { "user_id", id } });
}

void SuiteAnalyticsClientImpl::setDefaultEventParameters(const AnalyticsProperties& parameters)
{
    // An absent value removes its default: with {a: 1} kept, passing {a: absent, b: 2} leaves {b:
    // 2}. The record below holds the parameters as passed, not the resulting defaults.
    for (const auto& [key, value] : parameters) {
        if (value)
            m_defaultEventParameters.insert_or_assign(key, value);
        else
            m_defaultEventParameters.erase(key);
    }
    if (m_file)
        m_file->append(kClient, "set_default_event_parameters", { { "parameters", toJson(parameters) } });
}

void SuiteAnalyticsClientImpl::setUserProperty(const std::string& name, const std::optional<std::string>& value)
{
    if (m_file)
        m_file->append(kClient, "set_user_property", { { "name", name }, { "value", optionalText(value) } });
}

void SuiteAnalyticsClientImpl::logEvent(const std::string& name, const AnalyticsProperties& parameters)
{
    if (!m_file)
        return;
    // The event's entries win in the merge, absent ones included, so an event can mask a default
    // without removing it for later events.
    m_file->append(kClient, "log_event",
        {
            { "name", name },
            { "parameters", toJson(merging(m_defaultEventParameters, parameters)) },
            { "user_id", optionalText(m_userID) },
        });
}

} // namespace TolvanAnalytics
