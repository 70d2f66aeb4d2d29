#include "ShownText.h"

#include <array>
#include <utility>

namespace TolvanShortcut {

namespace {

// Keys the shortcut model names by a symbol, by Qt's names for them.
constexpr std::array<std::pair<char16_t, const char*>, 16> kSymbolKeyNames { {
    { u'\u21A9', "Return" }, { u'\u21E5', "Tab" }, { u'\u232B', "Backspace" }, { u'\u238B', "Esc" },
    { u'\u2327', "Clear" }, { u'\u2305', "Enter" }, { u'\u2196', "Home" }, { u'\u21DE', "PgUp" },
    { u'\u2326', "Del" }, { u'\u2198', "End" }, { u'\u21DF', "PgDown" }, { u'\u2190', "Left" },
    { u'\u2192', "Right" }, { u'\u2193', "Down" }, { u'\u2191', "Up" }, { u'?', "Help" },
} };

QString linuxKeyName(const QString& key)
{
    if (key.size() == 1) {
        for (const auto& [symbol, name] : kSymbolKeyNames) {
            if (key.front() == QChar(symbol))
                return QString::fromLatin1(name);
        }
    }
    return key;
}

} // namespace

QString linuxShortcutText(const QString& modifierSymbols, const QString& keyName)
{
    static constexpr std::array<std::pair<char16_t, const char*>, 4> kOrder { {
        { u'\u2303', "Super" }, { u'\u2318', "Ctrl" }, { u'\u2325', "Alt" }, { u'\u21E7', "Shift" },
    } };
    QString text;
    for (const auto& [symbol, name] : kOrder) {
        if (modifierSymbols.contains(QChar(symbol)))
            text += QString::fromLatin1(name) + u'+';
    }
    return text + linuxKeyName(keyName);
}

} // namespace TolvanShortcut
