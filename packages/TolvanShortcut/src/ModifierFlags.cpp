#include <TolvanShortcut/ModifierFlags.h>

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

// X11's Lock modifier bit in a key event's native state.
constexpr quint32 kX11LockMask = 0x2;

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
    const auto modifiers = event.modifiers();
    std::uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= kShift;
    if (modifiers & Qt::MetaModifier)
        flags |= kControl;
    if (modifiers & Qt::AltModifier)
        flags |= kOption;
    if (modifiers & Qt::ControlModifier)
        flags |= kCommand;
    if (modifiers & Qt::KeypadModifier)
        flags |= kNumericPad;
    if (event.nativeModifiers() & kX11LockMask)
        flags |= kCapsLock;
    return ModifierFlags { flags };
}

} // namespace TolvanShortcut
