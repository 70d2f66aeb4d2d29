#include <TolvanShortcut/ShortcutStorage.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <limits>
#include <string>

namespace TolvanShortcut {

namespace {

using Json = nlohmann::json;

constexpr double kTwoToThe63 = 9223372036854775808.0;
constexpr double kTwoToThe64 = 18446744073709551616.0;

Platform::Error decodingError(std::string message) { return Platform::posixError(EINVAL, std::move(message)); }

// A whole number written with a fraction or an exponent (9.0, 1e3) is still
// the number; a fractional one is not.
std::optional<double> wholeNumber(const Json& json)
{
    if (!json.is_number_float())
        return std::nullopt;
    const double value = json.get<double>();
    if (!std::isfinite(value) || std::trunc(value) != value)
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> signedMember(const Json& json)
{
    if (json.is_number_unsigned()) {
        const auto value = json.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (json.is_number_integer())
        return json.get<std::int64_t>();
    if (const auto value = wholeNumber(json); value && *value >= -kTwoToThe63 && *value < kTwoToThe63)
        return static_cast<std::int64_t>(*value);
    return std::nullopt;
}

std::optional<std::uint64_t> unsignedMember(const Json& json)
{
    if (json.is_number_unsigned())
        return json.get<std::uint64_t>();
    if (json.is_number_integer())
        return std::nullopt;
    if (const auto value = wholeNumber(json); value && *value >= 0 && *value < kTwoToThe64)
        return static_cast<std::uint64_t>(*value);
    return std::nullopt;
}

} // namespace

QByteArray ShortcutStorage::encode(const Shortcut& shortcut)
{
    nlohmann::ordered_json json;
    json["keyCode"] = shortcut.keyCode;
    json["internalModifiers"] = shortcut.internalModifiers;
    return QByteArray::fromStdString(json.dump());
}

Platform::Result<Shortcut> ShortcutStorage::decode(const QByteArray& data)
{
    const Json json = Json::parse(data.begin(), data.end(), nullptr, false);
    if (json.is_discarded())
        return decodingError("A stored shortcut is not JSON");
    if (!json.is_object())
        return decodingError("A stored shortcut is not a JSON object");
    const auto keyCode = json.find("keyCode");
    const auto modifiers = json.find("internalModifiers");
    if (keyCode == json.end() || modifiers == json.end())
        return decodingError("A stored shortcut lacks \"keyCode\" or \"internalModifiers\"");
    const auto code = signedMember(*keyCode);
    if (!code)
        return decodingError("A stored shortcut's \"keyCode\" is not a signed 64-bit integer");
    const auto flags = unsignedMember(*modifiers);
    if (!flags)
        return decodingError("A stored shortcut's \"internalModifiers\" is not an unsigned 64-bit integer");
    return Shortcut(*code, *flags);
}

std::optional<Shortcut> ShortcutStorage::deserialize(const Platform::DefaultsValue& value)
{
    const auto* data = value.asData();
    if (!data)
        return std::nullopt;
    auto shortcut = decode(*data);
    if (!shortcut)
        return std::nullopt;
    return shortcut.value();
}

std::optional<Shortcut> ShortcutStorage::get(const QString& key, const Platform::UserDefaults& defaults)
{
    const auto value = defaults.value(key);
    if (!value)
        return std::nullopt;
    return deserialize(*value);
}

void ShortcutStorage::save(const QString& key, const std::optional<Shortcut>& shortcut, Platform::UserDefaults& defaults)
{
    defaults.set(key, shortcut ? encode(*shortcut) : QByteArray());
}

} // namespace TolvanShortcut
