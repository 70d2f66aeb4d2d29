#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TolvanLocalizationCodegen {

// How a key of the string table becomes a place in the Localized tree: every
// dotted component but the last is a namespace in upper camel case, the last
// a member in lower camel case. A component is cut at each character that is
// not an ASCII letter or digit; each piece gets an upper-case first letter,
// the rest stays as written ("iCloud-not-available" → ICloudNotAvailable,
// "%d items" → dItems as a member).
struct KeyPath {
    std::vector<std::string> namespaces;
    std::string member;

    bool operator==(const KeyPath&) const = default;
};

std::string upperCamelCase(std::string_view component);
std::string lowerCamelCase(std::string_view component);

// A member that would spell a C++ keyword, or a word that Qt defines as a
// macro ("forever", "emit"), gets a trailing "_" so that it compiles in every
// translation unit that includes Qt.
std::string safeIdentifier(std::string identifier);

// Nothing when a component is empty or yields no valid identifier (no letter
// or digit at all, or a leading digit).
std::optional<KeyPath> keyPath(std::string_view key);

} // namespace TolvanLocalizationCodegen
