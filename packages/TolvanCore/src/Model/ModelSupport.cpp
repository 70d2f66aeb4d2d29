/*
 * Gives the item types their content checksums, the stored form of attributed text, and logging.
 * Text is named by a CRC-32 written as hex digits, other content by a 64-bit hash mixed with its
 * length. Attributed text is written as one archived object that holds the whole string and a list
 * of runs; reading walks the runs in order, checks each length and attribute against the string,
 * and fails as a whole on the first thing that does not fit. The codec wraps that pair of
 * functions for values kept in the object store.
 */
#include "Model/ModelSupport.h"

#include <TolvanAnalytics/DIRegistrations.h>
#include <TolvanLogging/InjectedLogger.h>

#include <Platform/Archiving.h>

#include <QColor>

#include <xxhash.h>
#include <zlib.h>

#include <limits>

namespace TolvanCore::Model {

namespace {

// The same content must give the same checksum in every run and on every
// machine, or an image becomes a new item after each restart.
constexpr XXH64_hash_t kHashSeed = 0;

// Written into each archive and compared on reading, so changing it makes values already stored
// fail to decode.
constexpr const char* kAttributedStringClass = "TolvanCore.AttributedString";
// Error codes of decoding stored model values (Error::code within ErrorDomain::ModelDecoding).
enum class ModelDecodingErrorCode : int {
    Malformed = 2401, // the stored value does not have the shape its type writes
};
constexpr Platform::ErrorDomain errorDomainOf(ModelDecodingErrorCode) { return Platform::ErrorDomain::ModelDecoding; }

// All shape errors share one code; the message alone tells which check failed.
Platform::Error decodeError(const char* message)
{
    return Platform::Error { ModelDecodingErrorCode::Malformed, message };
}

// All 16 bits of each component, so colours come back exactly.
Platform::ArchiveArray encodeColor(const QColor& color)
{
    // The order red, green, blue, alpha is part of the stored form, and decodeColor reads it by
    // position. An 8-bit red of 240 is written as 240 * 257 = 61680.
    const QRgba64 rgba = color.rgba64();
    return { int(rgba.red()), int(rgba.green()), int(rgba.blue()), int(rgba.alpha()) };
}

// Writes just the attributes that are set, so plain text gives an empty map. The decode functions
// below depend on this: a missing key means the default, not an error.
Platform::ArchiveMap encodeAttributes(const Platform::TextAttributes& attributes)
{
    Platform::ArchiveMap map;
    if (attributes.bold)
        map.emplace("bold", true);
    if (attributes.italic)
        map.emplace("italic", true);
    if (attributes.underline)
        map.emplace("underline", true);
    if (attributes.strikethrough)
        map.emplace("strikethrough", true);
    if (!attributes.fontFamily.isEmpty())
        map.emplace("fontFamily", attributes.fontFamily);
    if (attributes.fontSize)
        map.emplace("fontSize", *attributes.fontSize);
    if (attributes.foregroundColor)
        map.emplace("foregroundColor", encodeColor(*attributes.foregroundColor));
    if (attributes.backgroundColor)
        map.emplace("backgroundColor", encodeColor(*attributes.backgroundColor));
    if (!attributes.link.isEmpty())
        map.emplace("link", attributes.link);
    return map;
}

// A missing key gives no colour and leaves ok alone; a value of the wrong shape clears it. None of
// the decode functions sets ok back to true, so one flag can gather the outcome of many calls.
std::optional<QColor> decodeColor(const Platform::ArchiveMap& map, const char* key, bool& ok)
{
    auto found = map.find(QString::fromUtf8(key));
    if (found == map.end())
        return std::nullopt;
    const Platform::ArchiveArray* components = found->second.asArray();
    if (!components || components->size() != 4) {
        ok = false;
        return std::nullopt;
    }
    quint16 parts[4] {};
    for (std::size_t index = 0; index < 4; ++index) {
        const std::int64_t* part = (*components)[index].asInteger();
        // Checked before the cast to 16 bits, which would otherwise turn 65536 into 0 and accept a
        // wrong colour.
        if (!part || *part < 0 || *part > 0xffff) {
            ok = false;
            return std::nullopt;
        }
        parts[index] = static_cast<quint16>(*part);
    }
    return QColor(QRgba64::fromRgba64(parts[0], parts[1], parts[2], parts[3]));
}

// encodeAttributes writes a flag when it is true and leaves it out otherwise, but a stored false
// is accepted too and reads the same as a missing key.
bool decodeFlag(const Platform::ArchiveMap& map, const char* key, bool& ok)
{
    auto found = map.find(QString::fromUtf8(key));
    if (found == map.end())
        return false;
    const bool* value = found->second.asBoolean();
    if (!value)
        ok = false;
    return value && *value;
}

// A missing key and a value of the wrong kind both return empty text; the difference shows in ok,
// which the second one clears.
QString decodeString(const Platform::ArchiveMap& map, const char* key, bool& ok)
{
    auto found = map.find(QString::fromUtf8(key));
    if (found == map.end())
        return {};
    const QString* value = found->second.asText();
    if (!value)
        ok = false;
    return value ? *value : QString();
}

} // namespace

std::optional<QString> firstTextChecksum(const std::vector<PasteboardItem>& items)
{
    if (items.empty())
        return std::nullopt;
    // Valid UTF-8 comes back from a round trip through text unchanged but
    // for a leading byte-order mark, which the conversion drops; so the
    // bytes give the same checksum without two converted copies.
    const PasteboardItem& first = items.front();
    auto bytes = first.plainTextBytes();
    if (!bytes) {
        // An editor may offer its text as rich text alone (RTF or HTML and
        // nothing else, as X11 programs can): its text then names it, as the
        // plain text offered beside it would.
        if (!first.hasRichText())
            return std::nullopt;
        const std::optional<Platform::AttributedString> text = first.attributedString();
        if (!text)
            return std::nullopt;
        return crc32Checksum(text->string());
    }
    // The bytes EF BB BF 61 give the checksum of 61 alone, e8b7be43, the same as for "a" without
    // the mark.
    if (bytes->startsWith("\xEF\xBB\xBF"))
        return crc32Checksum(bytes->sliced(3));
    return crc32Checksum(*bytes);
}

QString crc32Checksum(const QString& text) { return crc32Checksum(text.toUtf8()); }

// Empty input is valid and gives "00000000". The nine bytes "123456789" give "cbf43926".
QString crc32Checksum(const QByteArray& bytes)
{
    // With a null buffer zlib returns the starting value that the next call continues from.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    crc = ::crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<z_size_t>(bytes.size()));
    // uLong may be 64 bits wide, so it is narrowed to the 32 bits that count. The width of 8 with
    // zero fill keeps leading zeros: 0x1a2b becomes "00001a2b".
    return QStringLiteral("%1").arg(static_cast<quint32>(crc), 8, 16, QLatin1Char('0'));
}

QString hashText(const QByteArray& bytes)
{
    // The cast to signed decides the text: a hash with its top bit set normally comes out as a
    // negative decimal number. With a hash of 5 and 3 bytes the result is 5 ^ 3 = 6, so "6".
    const auto hash = static_cast<std::int64_t>(XXH3_64bits_withSeed(bytes.constData(), static_cast<size_t>(bytes.size()), kHashSeed));
    const auto count = static_cast<std::int64_t>(bytes.size());
    return QString::number(hash ^ count);
}

// "Hello world" with a bold first word is stored as the full string and two runs: length 5 with
// bold, and length 6 without an attributes entry. Runs carry no start position, so their order
// matters.
Platform::Result<QByteArray> archiveAttributedString(const Platform::AttributedString& text)
{
    Platform::ArchiveArray runs;
    runs.reserve(text.runs().size());
    for (const auto& run : text.runs()) {
        Platform::ArchiveMap map;
        map.emplace("length", static_cast<std::int64_t>(run.length));
        Platform::ArchiveMap attributes = encodeAttributes(run.attributes);
        if (!attributes.empty())
            map.emplace("attributes", std::move(attributes));
        runs.emplace_back(std::move(map));
    }
    Platform::ArchiveMap values;
    values.emplace("string", text.string());
    values.emplace("runs", std::move(runs));
    return Platform::archiveRootValue(Platform::ArchivedObject { QString::fromUtf8(kAttributedStringClass), std::move(values) });
}

// Accepts exactly the shape that archiveAttributedString writes. The text is rebuilt run by run,
// and position is the sum of the lengths read so far. Empty text therefore needs an empty list of
// runs, because a run of length 0 is refused.
Platform::Result<Platform::AttributedString> unarchiveAttributedString(const QByteArray& bytes)
{
    auto root = Platform::unarchiveRootValue(bytes);
    TOLVAN_TRY(root);
    const Platform::ArchivedObject* object = root->asObject();
    if (!object || object->className != QString::fromUtf8(kAttributedStringClass))
        return decodeError("not an attributed string");
    auto string = object->values.find(QStringLiteral("string"));
    auto runs = object->values.find(QStringLiteral("runs"));
    if (string == object->values.end() || runs == object->values.end() || !string->second.asText() || !runs->second.asArray())
        return decodeError("attributed string without text or runs");
    // Refers into root, which has to stay alive and unchanged until the loop is done.
    const QString& text = *string->second.asText();
    Platform::AttributedString result;
    qsizetype position = 0;
    for (const auto& runValue : *runs->second.asArray()) {
        const Platform::ArchiveMap* run = runValue.asMap();
        if (!run)
            return decodeError("run is not a map");
        auto length = run->find(QStringLiteral("length"));
        // The length is compared with what is left of the text, not added to position, so a huge
        // stored number cannot overflow. With 11 characters and position 5, lengths 1 to 6 pass
        // and 7 fails.
        if (length == run->end() || !length->second.asInteger() || *length->second.asInteger() <= 0
            || *length->second.asInteger() > text.size() - position)
            return decodeError("run length out of range");
        Platform::TextAttributes attributes;
        // Starts afresh for each run and is looked at once, after all the attributes have been
        // read.
        bool ok = true;
        if (auto found = run->find(QStringLiteral("attributes")); found != run->end()) {
            const Platform::ArchiveMap* map = found->second.asMap();
            if (!map)
                return decodeError("attributes are not a map");
            attributes.bold = decodeFlag(*map, "bold", ok);
            attributes.italic = decodeFlag(*map, "italic", ok);
            attributes.underline = decodeFlag(*map, "underline", ok);
            attributes.strikethrough = decodeFlag(*map, "strikethrough", ok);
            attributes.fontFamily = decodeString(*map, "fontFamily", ok);
            attributes.link = decodeString(*map, "link", ok);
            if (auto size = map->find(QStringLiteral("fontSize")); size != map->end()) {
                if (const double* number = size->second.asDouble())
                    attributes.fontSize = *number;
                else
                    ok = false;
            }
            attributes.foregroundColor = decodeColor(*map, "foregroundColor", ok);
            attributes.backgroundColor = decodeColor(*map, "backgroundColor", ok);
        }
        if (!ok)
            return decodeError("attribute of the wrong kind");
        // The range check above keeps the length between 1 and the rest of the text, so the cast
        // loses nothing.
        const auto runLength = static_cast<qsizetype>(*length->second.asInteger());
        result.append(text.mid(position, runLength), attributes);
        position += runLength;
    }
    // Lengths can each be in range and still stop short: runs of 5 and 4 on 11 characters leave
    // position at 9, and the last 2 characters would be lost without this check.
    if (position != text.size())
        return decodeError("runs do not cover the text");
    return result;
}

// Built on the first call and shared by later ones. The lambdas capture nothing, so the codec
// holds no state between uses.
std::shared_ptr<const Platform::TransformableCodec> attributedStringCodec()
{
    static const auto codec = std::make_shared<const Platform::TransformableCodec>(Platform::TransformableCodec {
        .encode = [](const Platform::TransformedValue& value) -> Platform::Result<QByteArray> {
            const auto* text = value.as<Platform::AttributedString>();
            if (!text)
                return decodeError("value is not an attributed string");
            return archiveAttributedString(*text);
        },
        .decode = [](const QByteArray& bytes) -> Platform::Result<Platform::TransformedValue> {
            auto text = unarchiveAttributedString(bytes);
            TOLVAN_TRY(text);
            return Platform::TransformedValue(std::any(std::move(*text)));
        },
        .equals = [](const Platform::TransformedValue& lhs, const Platform::TransformedValue& rhs) {
            // Two values that are not attributed strings compare as different, even with each
            // other.
            const auto* left = lhs.as<Platform::AttributedString>();
            const auto* right = rhs.as<Platform::AttributedString>();
            return left && right && *left == *right;
        },
    });
    return codec;
}

void logError(std::string_view source, std::string_view message)
{
    TolvanLogging::InjectedLogger logger { std::string(source) };
    logger->error(message);
}

void recordNonFatal(std::string_view message)
{
    // Stored objects are made by the store, not by the container, so they
    // cannot hold the reporter; they ask for it when they have a report.
    TolvanDI::DI::resolve(TolvanAnalytics::crashReporter)->recordNonFatal(message);
}

} // namespace TolvanCore::Model
