#pragma once

#include <Platform/DefaultsValue.h>
#include <Platform/Result.h>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

// The tagged JSON form of the defaults file; UserDefaultsImpl.h documents it.
namespace Platform::DefaultsJson {

// Arrays and maps nested deeper than this do not decode; it keeps decoding of
// a hostile file from exhausting the stack.
inline constexpr int kMaxDepth = 256;

nlohmann::json encode(const DefaultsValue& value);
Result<DefaultsValue> decode(const nlohmann::json& json);

// The whole file: one object from key to encoded value.
std::string encodeDocument(const DefaultsValue::Map& values);

struct DroppedKey {
    std::string key;
    std::string reason;
};

struct Document {
    DefaultsValue::Map values;
    std::vector<DroppedKey> dropped;
};

// Fails only when the text is not a JSON object; keys whose value does not
// decode are left out and listed in `dropped`.
Result<Document> decodeDocument(std::string_view text);

} // namespace Platform::DefaultsJson
