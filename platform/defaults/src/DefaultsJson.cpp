/*
 * Turns default values into JSON and back without losing their kind. Encoding and decoding recurse
 * in step: what plain JSON cannot tell apart is wrapped by tagged() and unwrapped by decodeTagged,
 * and the rest maps straight across. A document must pass a size check and a depth check before a
 * tree is built; its keys are then decoded one by one, so a bad value costs its own key while
 * broken JSON costs the whole document.
 */
#include "DefaultsJson.h"

#include <QStringDecoder>

#include <cerrno>
#include <cmath>
#include <limits>

namespace Platform::DefaultsJson {

namespace {

using json = nlohmann::json;

// encode writes the clock's raw tick count and decodeTagged reads it as nanoseconds; with coarser
// ticks the dates would shift, so such a platform does not compile.
static_assert(std::is_same_v<DefaultsDate::duration, std::chrono::nanoseconds>,
    "dates are stored as exact nanoseconds");

constexpr const char* kTypeKey = "$type";
constexpr const char* kValueKey = "value";

json tagged(const char* type, json value)
{
    json object = json::object();
    object[kTypeKey] = type;
    object[kValueKey] = std::move(value);
    return object;
}

// JSON has no spelling for NaN or the infinities, and the library would write them as null, which
// decodeAt refuses.
json encodeDouble(double number)
{
    if (std::isfinite(number))
        return number;
    if (std::isnan(number))
        return tagged("double", "nan");
    return tagged("double", number > 0 ? "inf" : "-inf");
}

// A map {"$type": 5} becomes {"$type": "map", "value": {"$type": 5}}, and decodeTagged takes the
// wrapper off again.
json encodeMap(const DefaultsValue::Map& map)
{
    json object = json::object();
    for (const auto& [key, value] : map)
        object[key.toStdString()] = encode(value);
    // A plain object with a "$type" key would read back as a tagged value.
    if (object.contains(kTypeKey))
        return tagged("map", std::move(object));
    return object;
}

// A key or a text as stored. QString::fromStdString takes a leading U+FEFF
// for a byte order mark and drops it, so a key or a text that starts with
// one would lose it on every read.
QString textOf(const std::string& utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

Error shapeError(std::string message)
{
    return posixError(EINVAL, std::move(message));
}

Result<DefaultsValue> decodeAt(const json& value, int depth);

// One member that does not decode fails the whole map, so a nested map is never kept with entries
// missing.
Result<DefaultsValue> decodeMembers(const json& object, int depth)
{
    DefaultsValue::Map map;
    for (const auto& [key, member] : object.items()) {
        auto decoded = decodeAt(member, depth + 1);
        TOLVAN_TRY(decoded);
        map.insert_or_assign(textOf(key), std::move(decoded).value());
    }
    return DefaultsValue(std::move(map));
}

// The tag and the payload's kind are matched together, so "data" with a number falls through to
// the error at the end. decodeAt calls this after it has seen the "$type" key, which at() needs.
Result<DefaultsValue> decodeTagged(const json& object, int depth)
{
    const json& type = object.at(kTypeKey);
    if (!type.is_string())
        return shapeError("the type tag is not a text");
    if (object.size() != 2 || !object.contains(kValueKey))
        return shapeError("a tagged value needs exactly \"$type\" and \"value\"");
    const std::string& name = type.get_ref<const std::string&>();
    const json& payload = object.at(kValueKey);

    if (name == "data" && payload.is_string()) {
        const auto& text = payload.get_ref<const std::string&>();
        // Without this option Qt skips characters outside the alphabet and could answer other
        // bytes than were stored.
        auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return shapeError("the data is not valid base64");
        return DefaultsValue(std::move(decoded.decoded));
    }
    if (name == "date" && payload.is_number_integer()) {
        // The library reads a non-negative integer as unsigned, so 9223372036854775808 gets this
        // far and would wrap to a negative date; 9223372036854775807 still passes.
        if (payload.is_number_unsigned() && payload.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return shapeError("the date is out of range");
        return DefaultsValue(DefaultsDate(std::chrono::nanoseconds(payload.get<std::int64_t>())));
    }
    if (name == "double" && payload.is_string()) {
        const auto& text = payload.get_ref<const std::string&>();
        if (text == "nan")
            return DefaultsValue(std::numeric_limits<double>::quiet_NaN());
        if (text == "inf")
            return DefaultsValue(std::numeric_limits<double>::infinity());
        if (text == "-inf")
            return DefaultsValue(-std::numeric_limits<double>::infinity());
        return shapeError("unknown special double");
    }
    // Goes straight to decodeMembers, so a "$type" key inside is an ordinary key and not another
    // tag. The depth is passed unchanged: the wrapper does not count as a level.
    if (name == "map" && payload.is_object())
        return decodeMembers(payload, depth);
    return shapeError("unknown tagged value \"" + name + "\" or wrong payload");
}

Result<DefaultsValue> decodeAt(const json& value, int depth)
{
    // A top-level value is at depth 0 and an element of its array at depth 1; scalars are checked
    // as well.
    if (depth > kMaxDepth)
        return shapeError("nested too deeply");
    switch (value.type()) {
    case json::value_t::string:
        return DefaultsValue(textOf(value.get_ref<const std::string&>()));
    case json::value_t::boolean:
        return DefaultsValue(value.get<bool>());
    case json::value_t::number_integer:
        return DefaultsValue(value.get<std::int64_t>());
    // In parsed text non-negative integers arrive here and negative ones above, so only this case
    // can exceed the signed range.
    case json::value_t::number_unsigned:
        if (value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return shapeError("the integer is beyond 64-bit signed range");
        return DefaultsValue(value.get<std::int64_t>());
    case json::value_t::number_float:
        return DefaultsValue(value.get<double>());
    case json::value_t::array: {
        DefaultsValue::Array array;
        array.reserve(value.size());
        for (const auto& element : value) {
            auto decoded = decodeAt(element, depth + 1);
            TOLVAN_TRY(decoded);
            array.push_back(std::move(decoded).value());
        }
        return DefaultsValue(std::move(array));
    }
    case json::value_t::object:
        if (value.contains(kTypeKey))
            return decodeTagged(value, depth);
        return decodeMembers(value, depth);
    case json::value_t::null:
        return shapeError("null is not a value");
    case json::value_t::binary:
    case json::value_t::discarded:
        break;
    }
    return shapeError("not a value");
}

// A validating pass that keeps no values and gives up at the first
// container nested deeper than a document may be. The parser's own state is
// one bit per open container, so it stays small as well.
struct NestingCheck {
    int depth { 0 };
    // Tells a stop for depth from a syntax error, since sax_parse answers false for both.
    bool isTooDeep { false };

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t) { return true; }
    bool number_unsigned(json::number_unsigned_t) { return true; }
    bool number_float(json::number_float_t, const json::string_t&) { return true; }
    bool string(json::string_t&) { return true; }
    bool binary(json::binary_t&) { return true; }
    bool start_object(std::size_t) { return open(); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(); }
    bool end_array() { return close(); }
    bool key(json::string_t&) { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    bool open()
    {
        // With a limit of 3, the third open container passes and the fourth, raising the count to
        // 4, stops the parse.
        if (++depth <= kMaxDocumentDepth)
            return true;
        isTooDeep = true;
        return false;
    }
    bool close()
    {
        --depth;
        return true;
    }
};

} // namespace

// An int64 stays a JSON integer and a finite double is written with a fraction or an exponent, so
// 1 and 1.0 come back as different kinds.
json encode(const DefaultsValue& value)
{
    if (const auto* data = value.asData())
        return tagged("data", data->toBase64().toStdString());
    if (const auto* text = value.asString())
        return text->toStdString();
    if (const auto* integer = value.asInteger())
        return *integer;
    if (const auto* number = value.asDouble())
        return encodeDouble(*number);
    if (const auto* boolean = value.asBoolean())
        return *boolean;
    if (const auto* date = value.asDate())
        return tagged("date", std::int64_t(date->time_since_epoch().count()));
    if (const auto* elements = value.asArray()) {
        json array = json::array();
        for (const auto& element : *elements)
            array.push_back(encode(element));
        return array;
    }
    if (const auto* map = value.asMap())
        return encodeMap(*map);
    // Reached when no branch matched: a kind added to DefaultsValue without a branch here would be
    // written as null, which decode refuses.
    return nullptr;
}

Result<DefaultsValue> decode(const json& json)
{
    return decodeAt(json, 0);
}

std::string encodeDocument(const DefaultsValue::Map& values)
{
    // The top level is never wrapped: decodeDocument walks its keys without looking for a tag, so
    // "$type" can itself be a key of the defaults. The library keeps object keys sorted, so equal
    // values give equal text.
    json document = json::object();
    for (const auto& [key, value] : values)
        document[key.toStdString()] = encode(value);
    // QString::toStdString always yields valid UTF-8, so replacement never
    // happens; it only keeps dump() from throwing.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + '\n';
}

Result<Document> decodeDocument(std::string_view text)
{
    if (text.size() > kMaxDocumentSize)
        return shapeError("larger than " + std::to_string(kMaxDocumentSize) + " bytes");
    // The tree is built only for a text that passed the depth check, so a
    // hostile nesting costs one linear pass and no memory.
    NestingCheck check;
    if (!json::sax_parse(text.begin(), text.end(), &check))
        return shapeError(check.isTooDeep ? "nested too deeply" : "not valid JSON");
    const json document = json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded())
        return shapeError("not valid JSON");
    // An array or a bare number is valid JSON and gets this far.
    if (!document.is_object())
        return shapeError("not a JSON object");
    Document result;
    for (const auto& [key, member] : document.items()) {
        // A failure here is recorded with its reason and the loop goes on; unlike in a nested map,
        // the other keys are kept.
        auto decoded = decode(member);
        if (decoded)
            result.values.insert_or_assign(textOf(key), std::move(decoded).value());
        else
            result.dropped.push_back({ key, decoded.error().message });
    }
    return result;
}

} // namespace Platform::DefaultsJson
