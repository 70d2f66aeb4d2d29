#include <TolvanShortcut/ModifierFlags.h>

#include <Platform/ModifierBits.h>

#include <QKeyEvent>
#include <QStringList>

#include <array>

namespace TolvanShortcut {

namespace {

struct ModifierText {
    std::uint64_t flag;
    const char16_t* symbol;
    const char16_t* name;
};

// The order in which modifiers are always written.
constexpr std::array kModifierTexts {
    ModifierText { ModifierFlags::kControl, u"\u2303", u"Control" },
    ModifierText { ModifierFlags::kOption, u"\u2325", u"Option" },
    ModifierText { ModifierFlags::kShift, u"\u21E7", u"Shift" },
    ModifierText { ModifierFlags::kCommand, u"\u2318", u"Command" },
};

// The Linux keys the stored flags stand for (Command is Ctrl, Option is Alt,
// Control is Super), in Qt's order.
constexpr std::array kLinuxNames {
    ModifierText { ModifierFlags::kControl, u"", u"Super" },
    ModifierText { ModifierFlags::kCommand, u"", u"Ctrl" },
    ModifierText { ModifierFlags::kOption, u"", u"Alt" },
    ModifierText { ModifierFlags::kShift, u"", u"Shift" },
};

} // namespace

QString ModifierFlags::displayString(ModifierFormat format) const
{
    if (format == ModifierFormat::Full) {
        // As every shortcut reads on Linux: the keys' own names, in the order
        // Qt writes key sequences, joined by "+".
        QStringList names;
        for (const auto& modifier : kLinuxNames) {
            if (contains(modifier.flag))
                names.append(QString::fromUtf16(modifier.name));
        }
        return names.join(u'+');
    }
    QString text;
    for (const auto& modifier : kModifierTexts) {
        if (contains(modifier.flag))
            text += QString::fromUtf16(modifier.symbol);
    }
    return text;
}

ModifierFlags ModifierFlags::fromKeyEvent(const QKeyEvent& event)
{
    return ModifierFlags { Platform::modifierBits(event.modifiers(), event.nativeModifiers()) };
}

} // namespace TolvanShortcut
