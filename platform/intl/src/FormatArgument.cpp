#include <Platform/FormatArgument.h>

namespace Platform {

std::optional<std::int64_t> FormatArgument::integer() const
{
    if (const auto* number = std::get_if<std::int64_t>(&m_value))
        return *number;
    return std::nullopt;
}

std::string FormatArgument::description() const
{
    if (const auto* number = std::get_if<std::int64_t>(&m_value))
        return std::to_string(*number);
    return std::get<std::string>(m_value);
}

} // namespace Platform
