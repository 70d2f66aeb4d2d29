#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <concepts>
#include <cstdint>
#include <map>
#include <variant>
#include <vector>

namespace Platform {

// A point in time as the defaults keep it: nanoseconds since the Unix epoch.
using DefaultsDate = std::chrono::system_clock::time_point;

// One value of the user defaults: bytes, text, a 64-bit integer, a double, a
// Boolean, a date, or an array or map of such values. Integers and doubles are
// different values: 1 and 1.0 do not compare equal, and each keeps its kind
// through the file. A plain value type; there is no "null" value — absence is
// std::optional<DefaultsValue> at the call site.
class DefaultsValue {
public:
    using Array = std::vector<DefaultsValue>;
    using Map = std::map<QString, DefaultsValue>;

    enum class Type { Data, String, Integer, Double, Boolean, Date, Array, Map };

    DefaultsValue(QByteArray data)
        : m_storage(std::move(data))
    {
    }
    DefaultsValue(QString text)
        : m_storage(std::move(text))
    {
    }
    // UTF-8. Spelled out so a string literal never decays into a Boolean.
    DefaultsValue(const char* text)
        : m_storage(QString::fromUtf8(text))
    {
    }
    DefaultsValue(bool boolean)
        : m_storage(boolean)
    {
    }
    // Any integer that fits in int64 without a change of value; a uint64 must
    // be converted by the caller, who knows whether it can overflow.
    template<std::integral T>
        requires(!std::same_as<T, bool> && (std::is_signed_v<T> || sizeof(T) < sizeof(std::int64_t)))
    DefaultsValue(T integer)
        : m_storage(static_cast<std::int64_t>(integer))
    {
    }
    template<std::floating_point T>
    DefaultsValue(T number)
        : m_storage(static_cast<double>(number))
    {
    }
    DefaultsValue(DefaultsDate date)
        : m_storage(date)
    {
    }
    DefaultsValue(Array array)
        : m_storage(std::move(array))
    {
    }
    DefaultsValue(Map map)
        : m_storage(std::move(map))
    {
    }
    // An array of texts.
    DefaultsValue(const QStringList& texts);

    Type type() const { return static_cast<Type>(m_storage.index()); }

    // Each answers nullptr when the value is of another type.
    const QByteArray* asData() const { return std::get_if<QByteArray>(&m_storage); }
    const QString* asString() const { return std::get_if<QString>(&m_storage); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&m_storage); }
    const double* asDouble() const { return std::get_if<double>(&m_storage); }
    const bool* asBoolean() const { return std::get_if<bool>(&m_storage); }
    const DefaultsDate* asDate() const { return std::get_if<DefaultsDate>(&m_storage); }
    const Array* asArray() const { return std::get_if<Array>(&m_storage); }
    const Map* asMap() const { return std::get_if<Map>(&m_storage); }

    bool operator==(const DefaultsValue&) const = default;

private:
    // The order matches Type.
    std::variant<QByteArray, QString, std::int64_t, double, bool, DefaultsDate, Array, Map> m_storage;
};

} // namespace Platform
