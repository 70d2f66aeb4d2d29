#pragma once

#include <Platform/ArchiveLimits.h>
#include <Platform/ArchiveValue.h>
#include <Platform/Result.h>

#include <QByteArray>
#include <QString>

#include <concepts>
#include <string_view>
#include <vector>

namespace Platform {

class KeyedArchiver;

// A type that archives itself: it names its class and writes its values under
// its own keys.
template<typename T>
concept ArchiveEncodable = requires(const T& object, KeyedArchiver& archiver) {
    { T::kArchiveClassName } -> std::convertible_to<std::string_view>;
    object.encode(archiver);
};

// Collects keyed values and writes them as one archive.
//
// The archive is one CBOR data item (RFC 8949), a map from text keys to values:
//   bytes    → byte string                  text    → text string (UTF-8)
//   integer  → unsigned or negative integer  double  → 64-bit float
//   Boolean  → true / false                 array   → array
//   map      → map with text keys, unique, in ArchiveMap order
//   object   → tag 27 (typed object) over [class name, map of its keyed values]
// Every length is definite. Nothing else (null, undefined, other tags, half or
// single floats, indefinite lengths, non-text keys) belongs to the format, and
// KeyedUnarchiver refuses it. Equal values always give equal bytes.
//
// Text that is not valid UTF-16 is written with each lone surrogate as "?".
//
// Not thread-safe; use one archiver on one thread. Encoding fails only when the
// archive would break ArchiveLimits, for a key that is not valid UTF-16 (two
// such keys could collide) and for an object without a class name.
class KeyedArchiver {
public:
    KeyedArchiver() = default;

    // Stores the value under the key, replacing what the key held.
    void encode(const QString& key, ArchiveValue value);
    template<ArchiveEncodable T>
    void encodeObject(const QString& key, const T& object);
    // An array whose elements are the archived objects, in order.
    template<ArchiveEncodable T>
    void encodeObjects(const QString& key, const std::vector<T>& objects);

    const ArchiveMap& values() const { return m_values; }
    ArchiveMap takeValues() { return std::move(m_values); }

    // The archive of every value encoded so far.
    Result<QByteArray> encodedData(const ArchiveLimits& limits = {}) const;

private:
    ArchiveMap m_values;
};

// The object's keyed values under its class name, ready to be a value of
// another archive.
template<ArchiveEncodable T>
ArchivedObject archivedObject(const T& object)
{
    KeyedArchiver archiver;
    object.encode(archiver);
    return ArchivedObject { QString::fromUtf8(std::string_view(T::kArchiveClassName)), archiver.takeValues() };
}

template<ArchiveEncodable T>
ArchiveArray archivedObjects(const std::vector<T>& objects)
{
    ArchiveArray array;
    array.reserve(objects.size());
    for (const auto& object : objects)
        array.emplace_back(archivedObject(object));
    return array;
}

template<ArchiveEncodable T>
void KeyedArchiver::encodeObject(const QString& key, const T& object)
{
    encode(key, archivedObject(object));
}

template<ArchiveEncodable T>
void KeyedArchiver::encodeObjects(const QString& key, const std::vector<T>& objects)
{
    encode(key, archivedObjects(objects));
}

} // namespace Platform
