/*
 * Turns a dotted key into the namespaces and the member name that stand for it in C++. keyPath
 * walks the key from dot to dot and passes each component through camelCase, which leaves only
 * ASCII letters and digits. The result is then checked, and one bad component rejects the whole
 * key. Only the member goes through safeIdentifier, since no reserved word starts with a capital
 * as the namespaces do.
 */
#include "KeyNaming.h"

#include <algorithm>
#include <array>

namespace TolvanLocalizationCodegen {

namespace {

// Plain range tests do not depend on the locale, and the bytes of a non-ASCII UTF-8 character fall
// outside them, so they act as separators.
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr std::array kReservedWords = {
    // C++20 keywords and alternative tokens.
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
    "char", "char8_t", "char16_t", "char32_t", "class", "co_await", "co_return", "co_yield", "compl", "concept",
    "const", "const_cast", "consteval", "constexpr", "constinit", "continue", "decltype", "default", "delete", "do",
    "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend",
    "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr",
    "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast", "requires",
    "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct", "switch",
    "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename", "union",
    "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
    // Macros that Qt defines unless QT_NO_KEYWORDS is set.
    "emit", "foreach", "forever", "signals", "slots",
};

// "sync_v2 now" gives "SyncV2Now". A digit that opens a piece uses up its capital: "3d-view" gives
// "3dView".
std::string camelCase(std::string_view component)
{
    std::string result;
    bool startOfPiece = true;
    for (const char c : component) {
        if (!isAsciiLetter(c) && !isAsciiDigit(c)) {
            startOfPiece = true;
            continue;
        }
        result.push_back(startOfPiece ? upper(c) : c);
        startOfPiece = false;
    }
    return result;
}

// Enough only for camelCase output, which holds nothing but letters and digits.
bool isValidIdentifier(const std::string& identifier)
{
    return !identifier.empty() && !isAsciiDigit(identifier.front());
}

} // namespace

std::string upperCamelCase(std::string_view component)
{
    return camelCase(component);
}

// Lowers the first letter alone, so "URL" becomes "uRL".
std::string lowerCamelCase(std::string_view component)
{
    std::string result = camelCase(component);
    if (!result.empty())
        result.front() = lower(result.front());
    return result;
}

std::string safeIdentifier(std::string identifier)
{
    if (std::find(kReservedWords.begin(), kReservedWords.end(), identifier) != kReservedWords.end())
        identifier.push_back('_');
    return identifier;
}

// "settings.sync.delete" gives the namespaces Settings and Sync and the member delete_.
std::optional<KeyPath> keyPath(std::string_view key)
{
    KeyPath path;
    std::size_t start = 0;
    while (true) {
        const auto dot = key.find('.', start);
        const auto component = key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Catches an empty key, a leading or trailing dot and two dots in a row. After a trailing
        // dot, start equals the key's length, which substr still accepts.
        if (component.empty())
            return std::nullopt;
        if (dot == std::string_view::npos) {
            path.member = lowerCamelCase(component);
            if (!isValidIdentifier(path.member))
                return std::nullopt;
            path.member = safeIdentifier(std::move(path.member));
            return path;
        }
        auto name = upperCamelCase(component);
        if (!isValidIdentifier(name))
            return std::nullopt;
        path.namespaces.push_back(std::move(name));
        start = dot + 1;
    }
}

} // namespace TolvanLocalizationCodegen
