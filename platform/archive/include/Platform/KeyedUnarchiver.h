#pragma once

#include <Platform/ArchiveError.h>
#include <Platform/ArchiveLimits.h>
#include <Platform/ArchiveValue.h>
#include <Platform/Result.h>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <concepts>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Platform {

class KeyedUnarchiver;

// A type that reads itself back from its keyed values. `decode` fails on any
// value it does not expect; it never makes a half-read object.
template<typename T>
concept ArchiveDecodable = requires(const KeyedUnarchiver& unarchiver) {
    { T::kArchiveClassName } -> std::convertible_to<std::string_view>;
    { T::decode(unarchiver) } -> std::same_as<Result<T>>;
};

// Reads the keyed values of an archive written by KeyedArchiver (format there).
//
// fromData() reads the whole archive up front and refuses it unless it is
// exactly one well-formed map of the format within ArchiveLimits: truncated
// input, trailing bytes, declared lengths beyond the bytes that follow, values
// outside the format, duplicate keys, too deep nesting or too many values are
// all Malformed or LimitExceeded. No memory is sized from a declared length
// before the bytes are there. The typed readers then fail with MissingKey or
// TypeMismatch; objects are read only as the class the caller asks for.
//
// A plain value; not thread-safe.
class KeyedUnarchiver {
public:
    static Result<KeyedUnarchiver> fromData(const QByteArray& data, const ArchiveLimits& limits = {});
    explicit KeyedUnarchiver(ArchiveMap values)
        : m_values(std::move(values))
    {
    }

    const ArchiveMap& values() const { return m_values; }
    bool contains(const QString& key) const { return m_values.contains(key); }
    // nullptr when the key is absent.
    const ArchiveValue* value(const QString& key) const;

    Result<QByteArray> decodeBytes(const QString& key) const;
    Result<QString> decodeText(const QString& key) const;
    Result<std::int64_t> decodeInteger(const QString& key) const;
    Result<double> decodeDouble(const QString& key) const;
    Result<bool> decodeBoolean(const QString& key) const;
    Result<ArchiveArray> decodeArray(const QString& key) const;
    Result<ArchiveMap> decodeMap(const QString& key) const;
    // Only an array whose every element is text.
    Result<QStringList> decodeTextArray(const QString& key) const;
    // Only a map whose every value is bytes.
    Result<QMap<QString, QByteArray>> decodeBytesMap(const QString& key) const;
    // Only an object of T's class.
    template<ArchiveDecodable T>
    Result<T> decodeObject(const QString& key) const;
    // Only an array whose every element is an object of T's class.
    template<ArchiveDecodable T>
    Result<std::vector<T>> decodeObjects(const QString& key) const;

private:
    Result<const ArchiveValue*> require(const QString& key) const;

    ArchiveMap m_values;
};

// The object that the value holds, when it is an object of T's class and T
// decodes its values.
template<ArchiveDecodable T>
Result<T> unarchivedObject(const ArchiveValue& value)
{
    const auto* object = value.asObject();
    if (!object)
        return archiveError(ArchiveErrorCode::TypeMismatch,
            std::string("expected an object, found ") + archiveValueTypeName(value.type()));
    if (object->className != QString::fromUtf8(std::string_view(T::kArchiveClassName)))
        return archiveError(ArchiveErrorCode::TypeMismatch, "object of another class");
    return T::decode(KeyedUnarchiver(object->values));
}

// Every element of the array, in order, when each is an object of T's class.
template<ArchiveDecodable T>
Result<std::vector<T>> unarchivedObjects(const ArchiveValue& value)
{
    const auto* array = value.asArray();
    if (!array)
        return archiveError(ArchiveErrorCode::TypeMismatch,
            std::string("expected an array, found ") + archiveValueTypeName(value.type()));
    std::vector<T> objects;
    objects.reserve(array->size());
    for (const auto& element : *array) {
        TOLVAN_TRY_ASSIGN(T object, unarchivedObject<T>(element));
        objects.push_back(std::move(object));
    }
    return objects;
}

template<ArchiveDecodable T>
Result<T> KeyedUnarchiver::decodeObject(const QString& key) const
{
    auto found = require(key);
    TOLVAN_TRY(found);
    return unarchivedObject<T>(**found);
}

template<ArchiveDecodable T>
Result<std::vector<T>> KeyedUnarchiver::decodeObjects(const QString& key) const
{
    auto found = require(key);
    TOLVAN_TRY(found);
    return unarchivedObjects<T>(**found);
}

} // namespace Platform
