/*
 * Converts property values and property maps to JSON. Both map overloads pass each present value
 * to the single-value overload, and the keys come out in the sorted order of the std::map.
 */
#include "AnalyticsJson.h"

#include <variant>

namespace TolvanAnalytics {

nlohmann::ordered_json toJson(const AnalyticsPropertyValue& value)
{
    return std::visit([](const auto& content) { return nlohmann::ordered_json(content); }, value.variant());
}

nlohmann::ordered_json toJson(const AnalyticsProperties& properties)
{
    // Starting from an explicit object makes an empty map come out as {} and not as null.
    auto object = nlohmann::ordered_json::object();
    for (const auto& [key, value] : properties)
        object[key] = value ? toJson(*value) : nlohmann::ordered_json(nullptr);
    return object;
}

nlohmann::ordered_json toJson(const ProjectAnalyticsClient::Properties& properties)
{
    auto object = nlohmann::ordered_json::object();
    for (const auto& [key, value] : properties)
        object[key] = toJson(value);
    return object;
}

} // namespace TolvanAnalytics
