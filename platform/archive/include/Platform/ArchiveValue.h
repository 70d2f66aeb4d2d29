#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <concepts>
#include <cstdint>
#include <map>
#include <type_traits>
#include <variant>
#include <vector>

namespace Platform {

class ArchiveValue;

using ArchiveArray = std::vector<ArchiveValue>;
// Keys are unique; std::map keeps them in one fixed order so the same values
// always archive to the same bytes (stored content is checksummed).
using ArchiveMap = std::map<QString, ArchiveValue>;

// An object that archived itself: its class name and its keyed values. The
// class name is what a decoder checks before it lets a type read the values.
struct ArchivedObject {
    QString className;
    ArchiveMap values;

    bool operator==(const ArchivedObject&) const;
};

// One value of a keyed archive: bytes, text, a 64-bit integer, a double, a
// Boolean, an array, a map from text to values, or an archived object. There is
// no null: an absent value is an absent key. Integers and doubles stay apart:
// 1 and 1.0 are different values and keep their kind through the archive.
class ArchiveValue {
public:
    // The order matches the variant below.
    enum class Type { Bytes, Text, Integer, Double, Boolean, Array, Map, Object };

    ArchiveValue(QByteArray bytes)
        : m_storage(std::move(bytes))
    {
    }
    ArchiveValue(QString text)
        : m_storage(std::move(text))
    {
    }
    // UTF-8. Spelled out so a string literal never decays into a Boolean.
    ArchiveValue(const char* text)
        : m_storage(QString::fromUtf8(text))
    {
    }
    ArchiveValue(bool boolean)
        : m_storage(boolean)
    {
    }
    // Any integer that fits in int64 without a change of value; a uint64 must
    // be converted by the caller, who knows whether it can overflow.
    template<std::integral T>
        requires(!std::same_as<T, bool> && (std::is_signed_v<T> || sizeof(T) < sizeof(std::int64_t)))
    ArchiveValue(T integer)
        : m_storage(static_cast<std::int64_t>(integer))
    {
    }
    template<std::floating_point T>
    ArchiveValue(T number)
        : m_storage(static_cast<double>(number))
    {
    }
    ArchiveValue(ArchiveArray array)
        : m_storage(std::move(array))
    {
    }
    ArchiveValue(ArchiveMap map)
        : m_storage(std::move(map))
    {
    }
    ArchiveValue(ArchivedObject object)
        : m_storage(std::move(object))
    {
    }
    // An array of texts.
    ArchiveValue(const QStringList& texts);

    Type type() const { return static_cast<Type>(m_storage.index()); }

    // Each answers nullptr when the value is of another type.
    const QByteArray* asBytes() const { return std::get_if<QByteArray>(&m_storage); }
    const QString* asText() const { return std::get_if<QString>(&m_storage); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&m_storage); }
    const double* asDouble() const { return std::get_if<double>(&m_storage); }
    const bool* asBoolean() const { return std::get_if<bool>(&m_storage); }
    const ArchiveArray* asArray() const { return std::get_if<ArchiveArray>(&m_storage); }
    const ArchiveMap* asMap() const { return std::get_if<ArchiveMap>(&m_storage); }
    const ArchivedObject* asObject() const { return std::get_if<ArchivedObject>(&m_storage); }

    bool operator==(const ArchiveValue&) const = default;

private:
    std::variant<QByteArray, QString, std::int64_t, double, bool, ArchiveArray, ArchiveMap, ArchivedObject> m_storage;
};

inline bool ArchivedObject::operator==(const ArchivedObject&) const = default;

const char* archiveValueTypeName(ArchiveValue::Type type);

} // namespace Platform
