#include <TolvanShortcut/ModifierFlags.h>

#include <Platform/ModifierBits.h>

#include <QKeyEvent>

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

} // namespace

QString ModifierFlags::displayString(ModifierFormat format) const
{
    QString text;
    for (const auto& modifier : kModifierTexts) {
        if (!contains(modifier.flag))
            continue;
        text += QString::fromUtf16(modifier.symbol);
        if (format == ModifierFormat::Full)
            text += u' ' + QString::fromUtf16(modifier.name);
    }
    return text;
}

ModifierFlags ModifierFlags::fromKeyEvent(const QKeyEvent& event)
{
    return ModifierFlags { Platform::modifierBits(event.modifiers(), event.nativeModifiers()) };
}

} // namespace TolvanShortcut
