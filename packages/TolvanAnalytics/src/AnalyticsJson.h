#pragma once

#include <TolvanAnalytics/AnalyticsPropertyValue.h>
#include <TolvanAnalytics/ProjectAnalyticsClient.h>

#include <nlohmann/json.hpp>

namespace TolvanAnalytics {

// Property values as JSON of the same kind: text as a string, an integer as
// an integer, a Boolean as true or false. An absent value is null.
nlohmann::ordered_json toJson(const AnalyticsPropertyValue& value);
nlohmann::ordered_json toJson(const AnalyticsProperties& properties);
nlohmann::ordered_json toJson(const ProjectAnalyticsClient::Properties& properties);

} // namespace TolvanAnalytics
