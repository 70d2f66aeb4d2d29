#pragma once

#include <TolvanConfig/detail/Traits.h>

#include <Platform/Result.h>

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <concepts>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace TolvanConfig {

// How settings values and remote flags travel as JSON text.
//
// Booleans, integers, floating-point numbers, std::string, std::optional (null
// when absent) and std::vector are handled here; any other type travels
// through its nlohmann to_json / from_json (found by ADL or an
// nlohmann::adl_serializer specialisation). The built-in types are read more
// strictly than nlohmann reads them, because a setting that silently changes
// value is worse than one that falls back to its default: a number never
// reads as a Boolean or the reverse, an integer type reads only a whole
// number it can hold (2.0 yes, 1.5 or 300 for 8 bits no), and a text never
// reads as a number. JSON has no NaN or infinity, so encoding a value that
// holds one fails instead of writing null.
//
// Failures are errors (code EINVAL) whose message describes the problem;
// nothing throws out of these functions.
template<typename T>
[[nodiscard]] Platform::Result<T> decodeJson(const QByteArray& data);

template<typename T>
[[nodiscard]] Platform::Result<QByteArray> encodeJson(const T& value);

namespace detail {

class JsonCodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws JsonCodingError when the tree holds a non-finite number.
void requireFiniteNumbers(const nlohmann::json& json);

std::string describeJsonType(const nlohmann::json& json);

template<std::integral T>
T integerFromJson(const nlohmann::json& json)
{
    if (json.is_number_unsigned()) {
        const auto number = json.get<std::uint64_t>();
        if (std::in_range<T>(number))
            return static_cast<T>(number);
    } else if (json.is_number_integer()) {
        const auto number = json.get<std::int64_t>();
        if (std::in_range<T>(number))
            return static_cast<T>(number);
    } else if (json.is_number_float()) {
        const double number = json.get<double>();
        // Both bounds are powers of two, so exact as doubles.
        const double lowest = static_cast<double>(std::numeric_limits<T>::min());
        const double pastHighest = std::ldexp(1.0, std::numeric_limits<T>::digits);
        if (std::isfinite(number) && std::trunc(number) == number && number >= lowest && number < pastHighest)
            return static_cast<T>(number);
    } else {
        throw JsonCodingError("Expected an integer, found " + describeJsonType(json));
    }
    throw JsonCodingError("The number " + json.dump() + " is not a whole number that fits in "
        + std::to_string(std::numeric_limits<T>::digits + (std::is_signed_v<T> ? 1 : 0)) + " bits");
}

template<typename T>
T fromJson(const nlohmann::json& json)
{
    if constexpr (std::is_same_v<T, bool>) {
        if (!json.is_boolean())
            throw JsonCodingError("Expected a Boolean, found " + describeJsonType(json));
        return json.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        return integerFromJson<T>(json);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!json.is_number())
            throw JsonCodingError("Expected a number, found " + describeJsonType(json));
        const T number = json.get<T>();
        if (!std::isfinite(number))
            throw JsonCodingError("The number " + json.dump() + " is out of range");
        return number;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!json.is_string())
            throw JsonCodingError("Expected a text, found " + describeJsonType(json));
        return json.get<std::string>();
    } else if constexpr (isOptional<T>) {
        if (json.is_null())
            return T {};
        return T(fromJson<typename T::value_type>(json));
    } else if constexpr (isVector<T>) {
        if (!json.is_array())
            throw JsonCodingError("Expected an array, found " + describeJsonType(json));
        T elements;
        elements.reserve(json.size());
        for (const auto& element : json)
            elements.push_back(fromJson<typename T::value_type>(element));
        return elements;
    } else {
        return json.get<T>();
    }
}

template<typename T>
nlohmann::json toJson(const T& value)
{
    if constexpr (isOptional<T>) {
        return value ? toJson<typename T::value_type>(*value) : nlohmann::json(nullptr);
    } else if constexpr (isVector<T>) {
        auto elements = nlohmann::json::array();
        for (const auto& element : value)
            elements.push_back(toJson<typename T::value_type>(element));
        return elements;
    } else {
        return nlohmann::json(value);
    }
}

} // namespace detail

template<typename T>
Platform::Result<T> decodeJson(const QByteArray& data)
{
    try {
        const auto json = nlohmann::json::parse(data.cbegin(), data.cend());
        return detail::fromJson<T>(json);
    } catch (const std::exception& error) {
        return Platform::posixError(EINVAL, error.what());
    }
}

template<typename T>
Platform::Result<QByteArray> encodeJson(const T& value)
{
    try {
        const auto json = detail::toJson(value);
        detail::requireFiniteNumbers(json);
        // Strict: a text that is not UTF-8 is refused rather than mangled.
        const std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    } catch (const std::exception& error) {
        return Platform::posixError(EINVAL, error.what());
    }
}

} // namespace TolvanConfig
