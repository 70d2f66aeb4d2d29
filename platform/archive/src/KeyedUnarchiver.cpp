/*
 * Decodes an archive into a map once, then answers typed reads from that map. Each typed read goes
 * through require(), which turns an absent key into MissingKey, and then asks the value for the
 * wanted type, where a null pointer becomes TypeMismatch. Results are copies, so they stay valid
 * after the unarchiver is gone.
 */
#include <Platform/KeyedUnarchiver.h>

#include "ArchiveCbor.h"

namespace Platform {

namespace {

Error mismatch(const QString& key, const char* expected, const ArchiveValue& found)
{
    return archiveError(ArchiveErrorCode::TypeMismatch,
        "value under \"" + key.toStdString() + "\" is " + archiveValueTypeName(found.type()) + ", expected "
            + expected);
}

// `getter` is one of ArchiveValue's as... methods, and T is the type it points to. No kind is
// converted to another: an integer 1 read through decodeDouble is a TypeMismatch, not 1.0. A
// failed lookup in `found` is passed on before the pointer is used.
template<typename T, typename Getter>
Result<T> decodeScalar(const Result<const ArchiveValue*>& found, const QString& key, const char* expected,
    Getter getter)
{
    TOLVAN_TRY(found);
    const auto* value = ((**found).*getter)();
    if (!value)
        return mismatch(key, expected, **found);
    return *value;
}

} // namespace

Result<KeyedUnarchiver> KeyedUnarchiver::fromData(const QByteArray& data, const ArchiveLimits& limits)
{
    auto values = ArchiveCbor::decode(data, limits);
    TOLVAN_TRY(values);
    return KeyedUnarchiver(std::move(values).value());
}

// The pointer leads into this unarchiver's own map and must not be kept beyond its lifetime.
const ArchiveValue* KeyedUnarchiver::value(const QString& key) const
{
    auto found = m_values.find(key);
    return found == m_values.end() ? nullptr : &found->second;
}

Result<const ArchiveValue*> KeyedUnarchiver::require(const QString& key) const
{
    if (const auto* found = value(key))
        return found;
    return archiveError(ArchiveErrorCode::MissingKey, "no value under \"" + key.toStdString() + "\"");
}

Result<QByteArray> KeyedUnarchiver::decodeBytes(const QString& key) const
{
    return decodeScalar<QByteArray>(require(key), key, "bytes", &ArchiveValue::asBytes);
}

Result<QString> KeyedUnarchiver::decodeText(const QString& key) const
{
    return decodeScalar<QString>(require(key), key, "text", &ArchiveValue::asText);
}

Result<std::int64_t> KeyedUnarchiver::decodeInteger(const QString& key) const
{
    return decodeScalar<std::int64_t>(require(key), key, "integer", &ArchiveValue::asInteger);
}

Result<double> KeyedUnarchiver::decodeDouble(const QString& key) const
{
    return decodeScalar<double>(require(key), key, "double", &ArchiveValue::asDouble);
}

Result<bool> KeyedUnarchiver::decodeBoolean(const QString& key) const
{
    return decodeScalar<bool>(require(key), key, "Boolean", &ArchiveValue::asBoolean);
}

Result<ArchiveArray> KeyedUnarchiver::decodeArray(const QString& key) const
{
    return decodeScalar<ArchiveArray>(require(key), key, "array", &ArchiveValue::asArray);
}

Result<ArchiveMap> KeyedUnarchiver::decodeMap(const QString& key) const
{
    return decodeScalar<ArchiveMap>(require(key), key, "map", &ArchiveValue::asMap);
}

Result<QStringList> KeyedUnarchiver::decodeTextArray(const QString& key) const
{
    auto found = require(key);
    TOLVAN_TRY(found);
    const auto* array = (*found)->asArray();
    if (!array)
        return mismatch(key, "an array of text", **found);
    QStringList texts;
    texts.reserve(qsizetype(array->size()));
    for (const auto& element : *array) {
        const auto* text = element.asText();
        // One element of another type fails the whole read. The error names the outer key but the
        // element's type, so an integer inside the array under "k" reads as: value under "k" is
        // integer, expected an array of text.
        if (!text)
            return mismatch(key, "an array of text", element);
        texts.append(*text);
    }
    return texts;
}

Result<QMap<QString, QByteArray>> KeyedUnarchiver::decodeBytesMap(const QString& key) const
{
    auto found = require(key);
    TOLVAN_TRY(found);
    const auto* map = (*found)->asMap();
    if (!map)
        return mismatch(key, "a map of bytes", **found);
    // Filled entry by entry and returned only when each entry has proved to be bytes; an empty map
    // gives an empty result, not an error.
    QMap<QString, QByteArray> bytesByKey;
    for (const auto& [entryKey, entry] : *map) {
        const auto* bytes = entry.asBytes();
        if (!bytes)
            return mismatch(key, "a map of bytes", entry);
        bytesByKey.insert(entryKey, *bytes);
    }
    return bytesByKey;
}

} // namespace Platform
