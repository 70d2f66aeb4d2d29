#pragma once

#include <QString>

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Platform {

// One argument of a localized format: a text or an integer. Every argument has
// a textual description (a text stays itself, an integer becomes its decimal
// digits), which is what a directive of the other kind shows.
class FormatArgument {
public:
    FormatArgument(std::string_view text)
        : m_value(std::string(text))
    {
    }
    FormatArgument(const std::string& text)
        : m_value(text)
    {
    }
    FormatArgument(std::string&& text)
        : m_value(std::move(text))
    {
    }
    // Spelled out so a string literal never becomes a Boolean or a pointer value.
    FormatArgument(const char* text)
        : m_value(std::string(text ? text : ""))
    {
    }
    FormatArgument(const QString& text)
        : m_value(text.toStdString())
    {
    }
    // Characters and Booleans are integers to the language but never counts
    // or numbers to a reader, so they are refused at compile time.
    template<std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t>
            && !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>)
    FormatArgument(T number)
    {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            // Past int64 a count is no longer a count; keep the digits exactly.
            if (number > static_cast<T>(INT64_MAX)) {
                m_value = std::to_string(number);
                return;
            }
        }
        m_value = static_cast<std::int64_t>(number);
    }

    bool isInteger() const { return std::holds_alternative<std::int64_t>(m_value); }
    std::optional<std::int64_t> integer() const;
    std::string description() const;

    bool operator==(const FormatArgument&) const = default;

private:
    std::variant<std::string, std::int64_t> m_value;
};

} // namespace Platform
