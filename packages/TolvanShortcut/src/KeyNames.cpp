#include "KeyNames.h"

#include <Platform/HotKeyCenter.h>

#include <TolvanLocalization/LocalizedString.h>

#include <QHash>

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace TolvanShortcut {

namespace {

using NamedKey = std::pair<const char16_t*, std::int64_t>;

constexpr std::array<NamedKey, 26> kLetterKeyCodes { {
    { u"a", 0 }, { u"b", 11 }, { u"c", 8 }, { u"d", 2 }, { u"e", 14 }, { u"f", 3 }, { u"g", 5 },
    { u"h", 4 }, { u"i", 34 }, { u"j", 38 }, { u"k", 40 }, { u"l", 37 }, { u"m", 46 }, { u"n", 45 },
    { u"o", 31 }, { u"p", 35 }, { u"q", 12 }, { u"r", 15 }, { u"s", 1 }, { u"t", 17 }, { u"u", 32 },
    { u"v", 9 }, { u"w", 13 }, { u"x", 7 }, { u"y", 16 }, { u"z", 6 },
} };

constexpr std::array<NamedKey, 10> kDigitKeyCodes { {
    { u"0", 29 }, { u"1", 18 }, { u"2", 19 }, { u"3", 20 }, { u"4", 21 },
    { u"5", 23 }, { u"6", 22 }, { u"7", 26 }, { u"8", 28 }, { u"9", 25 },
} };

// The double quote names the quote key; there is no name for the apostrophe.
constexpr std::array<NamedKey, 10> kPunctuationKeyCodes { {
    { u"=", 24 }, { u"-", 27 }, { u"]", 30 }, { u"[", 33 }, { u"\"", 39 },
    { u";", 41 }, { u"\\", 42 }, { u",", 43 }, { u"/", 44 }, { u".", 47 },
} };

const QHash<QString, std::int64_t>& keyNameTable()
{
    static const auto* table = [] {
        auto* merged = new QHash<QString, std::int64_t>;
        for (const auto& list : { std::span<const NamedKey>(kLetterKeyCodes), std::span<const NamedKey>(kDigitKeyCodes),
                 std::span<const NamedKey>(kPunctuationKeyCodes) }) {
            for (const auto& [name, code] : list)
                merged->insert(QString::fromUtf16(name), code);
        }
        return merged;
    }();
    return *table;
}

constexpr std::int64_t kSpaceKeyCode = 49;

// F1 to F19 in order.
constexpr std::array<std::int64_t, 19> kFunctionKeyCodes { 122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111,
    105, 107, 113, 106, 64, 79, 80 };

// The platform's private-use character of F1; F2 onwards follow it.
constexpr char16_t kF1KeyEquivalent = 0xF704;

using FixedName = std::pair<std::int64_t, const char16_t*>;
constexpr std::array<FixedName, 32> kFixedNames { {
    { 36, u"\u21A9" }, { 48, u"\u21E5" }, { 51, u"\u232B" }, { 53, u"\u238B" }, { 71, u"\u2327" },
    { 76, u"\u2305" }, { 114, u"?" }, { 115, u"\u2196" }, { 116, u"\u21DE" }, { 117, u"\u2326" },
    { 119, u"\u2198" }, { 121, u"\u21DF" }, { 123, u"\u2190" }, { 124, u"\u2192" }, { 125, u"\u2193" },
    { 126, u"\u2191" }, { 65, u"." }, { 67, u"*" }, { 69, u"+" }, { 75, u"/" }, { 78, u"-" }, { 81, u"=" },
    { 82, u"0" }, { 83, u"1" }, { 84, u"2" }, { 85, u"3" }, { 86, u"4" }, { 87, u"5" }, { 88, u"6" },
    { 89, u"7" }, { 91, u"8" }, { 92, u"9" },
} };

std::optional<int> functionKeyNumber(std::int64_t keyCode)
{
    const auto* found = std::find(kFunctionKeyCodes.begin(), kFunctionKeyCodes.end(), keyCode);
    if (found == kFunctionKeyCodes.end())
        return std::nullopt;
    return static_cast<int>(found - kFunctionKeyCodes.begin()) + 1;
}

std::optional<QString> fixedName(std::int64_t keyCode)
{
    if (keyCode == kSpaceKeyCode)
        return TolvanLocalization::localizedString("Shortcut", "key.space", {}, "Space");
    if (const auto number = functionKeyNumber(keyCode))
        return u'F' + QString::number(*number);
    for (const auto& [code, name] : kFixedNames) {
        if (code == keyCode)
            return QString::fromUtf16(name);
    }
    return std::nullopt;
}

// Letters and digits (with their combining marks), punctuation and symbols:
// what a key cap can show. Control characters and blanks are not.
bool isNameable(const QString& text)
{
    for (const char32_t codePoint : text.toUcs4()) {
        const auto category = QChar::category(codePoint);
        const bool nameable = QChar::isLetterOrNumber(codePoint) || QChar::isPunct(codePoint) || QChar::isSymbol(codePoint)
            || category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing;
        if (!nameable)
            return false;
    }
    return true;
}

} // namespace

std::optional<std::int64_t> keyCodeForName(const QString& name)
{
    const auto& table = keyNameTable();
    const auto found = table.constFind(name.toLower());
    if (found == table.constEnd())
        return std::nullopt;
    return found.value();
}

QString keyDisplayName(std::int64_t keyCode, const Platform::HotKeyCenter* center)
{
    if (keyCode == kNotFoundKeyCode)
        return {};
    if (auto name = fixedName(keyCode))
        return *name;
    if (!center)
        return {};
    const QString characters = center->keyCharacters(keyCode);
    if (characters.isEmpty() || !isNameable(characters))
        return {};
    return characters.toUpper();
}

QString keyEquivalent(std::int64_t keyCode, const QString& displayName)
{
    if (displayName.toUcs4().size() <= 1)
        return displayName.toLower();
    if (keyCode == kSpaceKeyCode)
        return QStringLiteral(" ");
    if (const auto number = functionKeyNumber(keyCode))
        return QChar(static_cast<char16_t>(kF1KeyEquivalent + *number - 1));
    return {};
}

} // namespace TolvanShortcut
