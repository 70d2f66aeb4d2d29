#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace Tolvan {

// The three automation calls as plain values: what a caller asks, with the
// codes and kinds of their stored, numbered form. Making an enumeration from
// a raw value it does not have gives none. Plain value types, any thread.

enum class GetItemAtIndexIntentResponseCode : std::int64_t {
    unspecified = 0,
    ready = 1,
    continueInApp = 2,
    inProgress = 3,
    success = 4,
    failure = 5,
    failureRequiringAppLaunch = 6,
};
enum class AddItemIntentResponseCode : std::int64_t {
    unspecified = 0,
    ready = 1,
    continueInApp = 2,
    inProgress = 3,
    success = 4,
    failure = 5,
    failureRequiringAppLaunch = 6,
};
enum class GetLatestItemIntentResponseCode : std::int64_t {
    unspecified = 0,
    ready = 1,
    continueInApp = 2,
    inProgress = 3,
    success = 4,
    failure = 5,
    failureRequiringAppLaunch = 6,
};

// The kind GetLatestItemIntent asks for.
enum class ItemType : std::int64_t { unknown = 0, text = 1, link = 2 };

// Why an index is not supported; typed, never produced.
enum class GetItemAtIndexIndexUnsupportedReason : std::int64_t { reason1 = 1, reason2 = 2, reason3 = 3 };

template<typename Code>
inline constexpr std::int64_t kLastRawValue = 6;
template<>
inline constexpr std::int64_t kLastRawValue<ItemType> = 2;
template<>
inline constexpr std::int64_t kLastRawValue<GetItemAtIndexIndexUnsupportedReason> = 3;

template<typename Enumeration>
inline constexpr std::int64_t kFirstRawValue = 0;
template<>
inline constexpr std::int64_t kFirstRawValue<GetItemAtIndexIndexUnsupportedReason> = 1;

template<typename Enumeration>
std::optional<Enumeration> fromRawValue(std::int64_t raw)
{
    if (raw < kFirstRawValue<Enumeration> || raw > kLastRawValue<Enumeration>)
        return std::nullopt;
    return static_cast<Enumeration>(raw);
}

template<typename Enumeration>
constexpr std::int64_t rawValue(Enumeration value)
{
    return static_cast<std::int64_t>(value);
}

// A list as automation shows it: the list's identifier and name.
struct INPinboard {
    std::optional<QString> identifier;
    QString displayString;
    std::optional<QString> pronunciationHint;

    bool operator==(const INPinboard&) const = default;
};

struct GetItemAtIndexIntent {
    std::optional<INPinboard> pinboard;
    std::optional<std::int64_t> index;
};
struct AddItemIntent {
    std::optional<QString> item;
    std::optional<INPinboard> pinboard;
};
struct GetLatestItemIntent {
    ItemType type { ItemType::unknown };
    std::optional<INPinboard> pinboard;
};

// A new response's code is `unspecified`.
struct GetItemAtIndexIntentResponse {
    GetItemAtIndexIntentResponseCode code { GetItemAtIndexIntentResponseCode::unspecified };
    std::optional<QString> content;
    bool operator==(const GetItemAtIndexIntentResponse&) const = default;
};
struct AddItemIntentResponse {
    AddItemIntentResponseCode code { AddItemIntentResponseCode::unspecified };
    bool operator==(const AddItemIntentResponse&) const = default;
};
struct GetLatestItemIntentResponse {
    GetLatestItemIntentResponseCode code { GetLatestItemIntentResponseCode::unspecified };
    std::optional<QString> content;
    bool operator==(const GetLatestItemIntentResponse&) const = default;

    static GetLatestItemIntentResponse successIntentResponseWithContent(QString content)
    {
        return { GetLatestItemIntentResponseCode::success, std::move(content) };
    }
};

// A parameter's resolution: resolved to a value, or the caller must supply one.
enum class ResolutionOutcome { success, needsValue };

template<typename Value>
struct ResolutionResult {
    ResolutionOutcome outcome { ResolutionOutcome::needsValue };
    std::optional<Value> value;

    static ResolutionResult success(Value resolved) { return { ResolutionOutcome::success, std::move(resolved) }; }
    static ResolutionResult needsValue() { return {}; }
    bool operator==(const ResolutionResult&) const = default;
};

using INPinboardResolutionResult = ResolutionResult<INPinboard>;
using GetItemAtIndexIndexResolutionResult = ResolutionResult<std::int64_t>;
using StringResolutionResult = ResolutionResult<QString>;
using ItemTypeResolutionResult = ResolutionResult<ItemType>;

} // namespace Tolvan
