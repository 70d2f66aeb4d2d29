/*
 * Renders a property value as text by testing for each kind in turn; the last step relies on only
 * a Boolean being left.
 */
#include <TolvanAnalytics/AnalyticsPropertyValue.h>

namespace TolvanAnalytics {

std::string AnalyticsPropertyValue::description() const
{
    if (const auto* text = asText())
        return *text;
    if (const auto* integer = asInteger())
        return std::to_string(*integer);
    return std::get<bool>(m_value) ? "true" : "false";
}

} // namespace TolvanAnalytics
