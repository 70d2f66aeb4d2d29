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

// A document nested deeper than this is refused as a whole before its tree
// is built: the top-level object, and for each level of a value at most two
// JSON containers (a map with a "$type" key is wrapped in a tagged object).
inline constexpr int kMaxDocumentDepth = 2 * (kMaxDepth + 1) + 1;

// The largest document decoded, the same bound as the file read.
inline constexpr std::size_t kMaxDocumentSize = 16 * 1024 * 1024;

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

// Fails when the text is not a JSON object, is larger than kMaxDocumentSize
// or nests deeper than kMaxDocumentDepth, in time linear in the text; keys
// whose value does not decode are left out and listed in `dropped`.
Result<Document> decodeDocument(std::string_view text);

} // namespace Platform::DefaultsJson
