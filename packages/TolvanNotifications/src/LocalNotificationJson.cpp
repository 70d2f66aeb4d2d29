/*
 * Converts a LocalNotification to its stored JSON and back. Reading parses the bytes into a tree
 * and walks it with small readers that take a value and the path to it, so a failure can name the
 * exact spot; the first failure is thrown and becomes the DecodingError that fromJson() returns.
 * Writing checks the trigger for non-finite numbers, builds an ordered tree and dumps it. Reader
 * and writer agree on keys only by spelling, so a key or case name changed in one must be changed
 * in the other.
 */
#include <TolvanNotifications/LocalNotification.h>
#include <TolvanNotifications/NotificationError.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <limits>

// The stored JSON form of a notification. Enumerations are objects with one
// key, the case's name, whose value holds the case's values under "_0" and
// under their labels; dates are seconds since 2001-01-01 UTC; bytes are
// padded base64.

namespace TolvanNotifications {

namespace {

using Json = nlohmann::ordered_json;
using Path = std::vector<std::string>;

// Thrown inside this file only, and caught where reading starts.
struct ReadFailure {
    DecodingError error;
};

// Being noreturn lets a reader test, fail and then use the value with no else branch, as
// requiredValue() does with its iterator.
[[noreturn]] void fail(DecodingError::Kind kind, Path path, std::string description)
{
    throw ReadFailure { DecodingError { kind, std::move(path), std::move(description) } };
}

// Works on a copy, so one parent path can be extended for several keys: trigger plus date gives
// trigger, date and leaves the parent as it was.
Path appended(const Path& path, const std::string& key)
{
    Path result = path;
    result.push_back(key);
    return result;
}

const char* typeName(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "a dictionary";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a bool";
    // The library keeps signed, unsigned and floating numbers as separate types, and they share
    // this branch.
    default: return "a number";
    }
}

[[noreturn]] void mismatch(const Path& path, const char* expected, const Json& found)
{
    fail(DecodingError::Kind::typeMismatch, path,
        std::string("Expected to decode ") + expected + " but found " + typeName(found) + " instead.");
}

// Has to run before keys are looked up. find() on a value that is not an object reports the key as
// missing, so an array would otherwise fail as keyNotFound instead of as a type mismatch.
const Json& expectObject(const Json& value, const Path& path)
{
    if (!value.is_object())
        mismatch(path, "Dictionary", value);
    return value;
}

// The value under a key, or nothing when the key is missing or null.
const Json* optionalValue(const Json& container, const std::string& key)
{
    const auto found = container.find(key);
    if (found == container.end() || found->is_null())
        return nullptr;
    return &*found;
}

// A null value counts as present here: {"title": null} gets through and then fails in readString()
// as a type mismatch, whereas a missing title fails as keyNotFound. The returned reference points
// into the container.
const Json& requiredValue(const Json& container, const Path& path, const std::string& key)
{
    const auto found = container.find(key);
    if (found == container.end())
        fail(DecodingError::Kind::keyNotFound, appended(path, key), "No value associated with key \"" + key + "\".");
    return *found;
}

std::string readString(const Json& value, const Path& path)
{
    if (!value.is_string())
        mismatch(path, "String", value);
    return value.get<std::string>();
}

// Whole numbers are accepted too, so 5 reads as 5.0.
double readDouble(const Json& value, const Path& path)
{
    if (!value.is_number())
        mismatch(path, "Double", value);
    return value.get<double>();
}

int readInt(const Json& value, const Path& path)
{
    if (!value.is_number())
        mismatch(path, "Int", value);
    // The parser stores non-negative integers as unsigned and negative ones as signed, so each is
    // compared in its own type. 2147483647 passes, 2147483648 and -2147483649 are refused, and so
    // is 1.0, which is a float although its value is whole. The checks must come before
    // get<int>(), which does no range check of its own.
    if (value.is_number_float() || (value.is_number_unsigned() && value.get<std::uint64_t>() > INT32_MAX)
        || (value.is_number_integer() && !value.is_number_unsigned()
            && (value.get<std::int64_t>() < INT32_MIN || value.get<std::int64_t>() > INT32_MAX)))
        fail(DecodingError::Kind::dataCorrupted, path, "Parsed JSON number <" + value.dump() + "> does not fit in Int.");
    return value.get<int>();
}

std::uint64_t readUInt64(const Json& value, const Path& path)
{
    if (!value.is_number())
        mismatch(path, "UInt64", value);
    // The parser stores -1 as signed and 3.0 as a float, so both stop here. So does
    // 18446744073709551616, one above the 64-bit range, for which it falls back to a float.
    if (!value.is_number_unsigned())
        fail(DecodingError::Kind::dataCorrupted, path,
            "Parsed JSON number <" + value.dump() + "> does not fit in UInt64.");
    return value.get<std::uint64_t>();
}

QByteArray readBase64(const Json& value, const Path& path)
{
    const QByteArray text = QByteArray::fromStdString(readString(value, path));
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // Qt decodes unpadded text without complaint, hence the length test: "QUI=" gives the two
    // bytes of AB, while "QUI" has 3 characters and is refused. Empty text passes and gives empty
    // bytes.
    if (text.size() % 4 != 0 || !decoded)
        fail(DecodingError::Kind::dataCorrupted, path, "Encountered Data is not valid Base64.");
    return *decoded;
}

// The one known case of an enumeration object, and the object it holds.
template<std::size_t N>
std::pair<std::string, const Json*> enumCase(const Json& value, const Path& path,
    const std::array<const char*, N>& cases)
{
    expectObject(value, path);
    std::pair<std::string, const Json*> found { "", nullptr };
    int count = 0;
    // Only known names are counted. An empty object gives 0 and one with both afterTimeInterval
    // and date gives 2, and both fail below; an unknown extra key is passed over.
    for (const char* name : cases) {
        if (const auto it = value.find(name); it != value.end()) {
            ++count;
            found = { name, &*it };
        }
    }
    if (count != 1)
        fail(DecodingError::Kind::typeMismatch, path, "Invalid number of keys found, expected one.");
    // A count of one guarantees that the pointer was set. It points into the parsed document,
    // which must outlive the returned pair.
    expectObject(*found.second, appended(path, found.first));
    return found;
}

Calendar readCalendar(const Json& value, const Path& path)
{
    expectObject(value, path);
    Calendar calendar;
    calendar.identifier = readString(requiredValue(value, path, "identifier"), appended(path, "identifier"));
    calendar.timeZone = readString(requiredValue(value, path, "timeZone"), appended(path, "timeZone"));
    calendar.firstWeekday = readInt(requiredValue(value, path, "firstWeekday"), appended(path, "firstWeekday"));
    calendar.minimumDaysInFirstWeek
        = readInt(requiredValue(value, path, "minimumDaysInFirstWeek"), appended(path, "minimumDaysInFirstWeek"));
    // The fields have the right types by now, but their values may still be unusable: a
    // firstWeekday of 8 passes readInt() and is caught here. The path names the calendar as a
    // whole, not the field.
    if (auto problem = calendar.problem())
        fail(DecodingError::Kind::dataCorrupted, path, *problem);
    return calendar;
}

LocalNotification::Trigger readTrigger(const Json& value, const Path& path)
{
    // These names must match the ones triggerJson() writes. For {"afterTimeInterval": {"_0": 5}}
    // the number's path becomes trigger, afterTimeInterval, _0.
    const auto [name, inner] = enumCase(value, path, std::array { "afterTimeInterval", "date" });
    const Path innerPath = appended(path, name);
    if (name == "afterTimeInterval")
        return LocalNotification::AfterTimeInterval { readDouble(requiredValue(*inner, innerPath, "_0"),
            appended(innerPath, "_0")) };
    // enumCase() lets only the two names through, so what is not an interval is a date.
    return LocalNotification::AtDate {
        Platform::Date { readDouble(requiredValue(*inner, innerPath, "_0"), appended(innerPath, "_0")) },
        readCalendar(requiredValue(*inner, innerPath, "calendar"), appended(innerPath, "calendar")) };
}

LocalNotification::Sound readSound(const Json& value, const Path& path)
{
    const auto [name, inner] = enumCase(value, path, std::array { "system" });
    const Path innerPath = appended(path, name);
    const Path systemPath = appended(innerPath, "_0");
    // The sound is a case within a case, {"system": {"_0": {"critical": {}}}}. The innermost value
    // must be an object, but its contents are not read.
    const auto [systemName, ignored] = enumCase(requiredValue(*inner, innerPath, "_0"), systemPath,
        std::array { "default", "critical" });
    return LocalNotification::Sound { systemName == "critical" ? LocalNotification::SystemSound::critical
                                                               : LocalNotification::SystemSound::defaultSound };
}

// Fields are read in a fixed order and the first bad one ends the reading, so a document with
// several faults reports only the earliest. Keys that are not asked for are ignored.
LocalNotification readNotification(const Json& root)
{
    const Path path;
    expectObject(root, path);
    LocalNotification notification;
    notification.id = readString(requiredValue(root, path, "id"), { "id" });
    notification.title = readString(requiredValue(root, path, "title"), { "title" });
    notification.subtitle = readString(requiredValue(root, path, "subtitle"), { "subtitle" });
    notification.body = readString(requiredValue(root, path, "body"), { "body" });
    if (const Json* badge = optionalValue(root, "badge"))
        notification.badge = readUInt64(*badge, { "badge" });
    if (const Json* sound = optionalValue(root, "sound"))
        notification.sound = readSound(*sound, { "sound" });
    notification.trigger = readTrigger(requiredValue(root, path, "trigger"), { "trigger" });
    if (const Json* category = optionalValue(root, "categoryId"))
        notification.categoryId = readString(*category, { "categoryId" });
    if (const Json* userInfo = optionalValue(root, "userInfoData"))
        notification.userInfoData = readBase64(*userInfo, { "userInfoData" });
    return notification;
}

Json caseObject(const char* name, Json inner)
{
    Json object = Json::object();
    object[name] = std::move(inner);
    return object;
}

Json calendarJson(const Calendar& calendar)
{
    Json object = Json::object();
    object["identifier"] = calendar.identifier;
    object["timeZone"] = calendar.timeZone;
    object["firstWeekday"] = calendar.firstWeekday;
    object["minimumDaysInFirstWeek"] = calendar.minimumDaysInFirstWeek;
    return object;
}

// The writer refuses what JSON cannot hold instead of writing null.
std::optional<Platform::Error> nonFiniteProblem(const LocalNotification::Trigger& trigger)
{
    // A null in place of the number would be refused by readDouble(), so the stored notification
    // could never be read back.
    if (const auto* interval = std::get_if<LocalNotification::AfterTimeInterval>(&trigger);
        interval && !std::isfinite(interval->seconds))
        return makeNotificationError(NotificationErrorCode::encodingFailed,
            "Unable to encode a non-finite Double in JSON at trigger.afterTimeInterval._0.");
    if (const auto* date = std::get_if<LocalNotification::AtDate>(&trigger);
        date && !std::isfinite(date->date.secondsSinceReferenceDate))
        return makeNotificationError(NotificationErrorCode::encodingFailed,
            "Unable to encode a non-finite Double in JSON at trigger.date._0.");
    return std::nullopt;
}

Json triggerJson(const LocalNotification::Trigger& trigger)
{
    // The doubled braces make an object; with a single pair the library would build the array
    // ["_0", 5.0]. An interval of 5 comes out as {"afterTimeInterval":{"_0":5.0}}.
    if (const auto* interval = std::get_if<LocalNotification::AfterTimeInterval>(&trigger))
        return caseObject("afterTimeInterval", Json { { "_0", interval->seconds } });
    // std::get throws on another alternative, so a new kind of trigger needs a branch here as well
    // as in nonFiniteProblem(), readTrigger() and makeNotificationRequest().
    const auto& date = std::get<LocalNotification::AtDate>(trigger);
    Json inner = Json::object();
    inner["_0"] = date.date.secondsSinceReferenceDate;
    inner["calendar"] = calendarJson(date.calendar);
    return caseObject("date", std::move(inner));
}

} // namespace

Platform::Result<QByteArray> LocalNotification::json() const
{
    // Must come before dump(), which raises no error for such a number.
    if (auto problem = nonFiniteProblem(trigger))
        return *problem;
    Json root = Json::object();
    root["id"] = id;
    root["title"] = title;
    root["subtitle"] = subtitle;
    root["body"] = body;
    // Absent optionals are left out rather than written as null; readNotification() treats both as
    // absent.
    if (badge)
        root["badge"] = *badge;
    if (sound) {
        const char* name = sound->system == SystemSound::critical ? "critical" : "default";
        root["sound"] = caseObject("system", Json { { "_0", caseObject(name, Json::object()) } });
    }
    root["trigger"] = triggerJson(trigger);
    if (categoryId)
        root["categoryId"] = *categoryId;
    if (userInfoData)
        root["userInfoData"] = userInfoData->toBase64().toStdString();
    // Strings enter the tree unchecked, and bytes that are not UTF-8 come to light only when
    // dump() throws.
    try {
        return QByteArray::fromStdString(root.dump());
    } catch (const Json::type_error&) {
        // Replacing the bytes would store a text other than the caller's.
        return makeNotificationError(NotificationErrorCode::encodingFailed,
            "A text field is not UTF-8 and cannot be written as JSON.");
    }
}

LocalNotification::Decoded LocalNotification::fromJson(const QByteArray& bytes)
{
    Json root;
    try {
        // Empty input throws as well. The error carries an empty path, since no value had been
        // reached.
        root = Json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const Json::exception&) {
        return Decoded { DecodingError { DecodingError::Kind::dataCorrupted, {}, "The given data was not valid JSON." } };
    }
    // The readers throw ReadFailure, which callers of fromJson() know nothing of, so they have to
    // run inside this try.
    try {
        return Decoded { readNotification(root) };
    } catch (const ReadFailure& failure) {
        return Decoded { failure.error };
    }
}

} // namespace TolvanNotifications
