#pragma once

#include <QString>

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace TolvanAnalytics {

// One value of an event property or a user property: a text, an integer or a
// Boolean, and nothing else. A plain value type.
class AnalyticsPropertyValue {
public:
    using Variant = std::variant<std::string, std::int64_t, bool>;

    AnalyticsPropertyValue(std::string text)
        : m_value(std::move(text))
    {
    }
    // UTF-8. Spelled out so a string literal never decays into a Boolean.
    AnalyticsPropertyValue(const char* text)
        : m_value(std::string(text))
    {
    }
    AnalyticsPropertyValue(const QString& text)
        : m_value(text.toStdString())
    {
    }
    AnalyticsPropertyValue(bool boolean)
        : m_value(boolean)
    {
    }
    // Any integer that fits in int64 without a change of value. Characters are
    // left out so that 'y' is not quietly sent as 121.
    template<std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>
            && (std::is_signed_v<T> || sizeof(T) < sizeof(std::int64_t)))
    AnalyticsPropertyValue(T integer)
        : m_value(static_cast<std::int64_t>(integer))
    {
    }

    // Each answers nullptr when the value is of another kind.
    const std::string* asText() const { return std::get_if<std::string>(&m_value); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&m_value); }
    const bool* asBoolean() const { return std::get_if<bool>(&m_value); }

    const Variant& variant() const { return m_value; }

    // The value as text: the text itself, the integer in decimal digits,
    // "true" or "false".
    std::string description() const;

    bool operator==(const AnalyticsPropertyValue&) const = default;

private:
    Variant m_value;
};

// Property name → value, for events and user properties alike. An absent
// value is a value of its own: it asks the analytics services to clear that
// property, where a missing key leaves it as it was.
using AnalyticsProperties = std::map<std::string, std::optional<AnalyticsPropertyValue>>;

} // namespace TolvanAnalytics
