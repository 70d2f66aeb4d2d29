/*
 * Converts stored key equivalents, one character plus a modifier mask, into Qt key sequences, and
 * sequences into display text. Special characters are mapped by specialKey; other printable ones
 * become the key of their capital. What cannot be mapped gives an empty sequence.
 */
#include <TolvanUI/KeyEquivalent.h>

#include <Platform/ModifierBits.h>

namespace TolvanUI {

namespace {

// The function-key characters of stored key equivalents.
constexpr char16_t kUpArrow = 0xF700;
constexpr char16_t kRightArrow = 0xF703;
constexpr char16_t kF1 = 0xF704;
constexpr char16_t kF12 = 0xF70F;
constexpr char16_t kDeleteForward = 0xF728;
constexpr char16_t kHome = 0xF729;
constexpr char16_t kEnd = 0xF72B;
constexpr char16_t kPageUp = 0xF72C;
constexpr char16_t kPageDown = 0xF72D;

int specialKey(char16_t character)
{
    switch (character) {
    case u'\r':
    case u'\n':
    case 0x03:
        return Qt::Key_Return;
    case u'\t':
        return Qt::Key_Tab;
    case 0x1b:
        return Qt::Key_Escape;
    case 0x08:
    case 0x7f:
        return Qt::Key_Backspace;
    case kDeleteForward:
        return Qt::Key_Delete;
    case kHome:
        return Qt::Key_Home;
    case kEnd:
        return Qt::Key_End;
    case kPageUp:
        return Qt::Key_PageUp;
    case kPageDown:
        return Qt::Key_PageDown;
    default:
        break;
    }
    if (character >= kUpArrow && character <= kRightArrow) {
        // The order must follow the characters from kUpArrow to kRightArrow, as the offset is the
        // index: 0xF702 is 2, the left arrow.
        static constexpr int kArrows[] = { Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right };
        return kArrows[character - kUpArrow];
    }
    // Both ranges are contiguous, so the offset carries over: 0xF706 is 2 past kF1 and gives F3.
    if (character >= kF1 && character <= kF12)
        return Qt::Key_F1 + (character - kF1);
    return 0;
}

} // namespace

QKeySequence keySequence(const QString& keyEquivalent, std::uint64_t modifierMask)
{
    // The size counts UTF-16 units, so a character outside the basic plane, stored as two, is
    // rejected as well.
    if (keyEquivalent.size() != 1)
        return {};
    const QChar character = keyEquivalent.front();
    Qt::KeyboardModifiers modifiers = Platform::qtModifiers(modifierMask);
    int key = specialKey(character.unicode());
    if (!key) {
        // The private use area starts at 0xE000; function-key characters that specialKey does not
        // map must not pass as printable keys.
        if (!character.isPrint() || character.unicode() >= 0xE000)
            return {};
        // A capital implies Shift: "A" becomes Shift+A, while "a" is the same key without it.
        if (character.isUpper())
            modifiers |= Qt::ShiftModifier;
        // Qt numbers printable keys by their capital's code point.
        key = character.toUpper().unicode();
    }
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
}

QString keySequenceText(const QKeySequence& sequence)
{
    if (sequence.isEmpty())
        return {};
    // Only the first combination of a sequence is shown.
    const QKeyCombination combination = sequence[0];
    const bool super = combination.keyboardModifiers().testFlag(Qt::MetaModifier);
    // Meta is taken out before Qt writes the text and put back in front as Super, so Qt's own name
    // for it does not appear. Where Qt spells modifiers out, Meta+Ctrl+C reads Super+Ctrl+C.
    const QKeyCombination withoutSuper(combination.keyboardModifiers() & ~Qt::KeyboardModifiers(Qt::MetaModifier),
        combination.key());
    const QString rest = QKeySequence(withoutSuper).toString(QKeySequence::NativeText);
    return super ? QStringLiteral("Super+") + rest : rest;
}

} // namespace TolvanUI
