/*
 * Turns a key event into a move through a collection. Arrow keys are read from the Qt key code and
 * the Control letters from the event's characters, compared in lower case; anything else gives
 * nullopt.
 */
#include <TolvanUI/CollectionViewNavigationKey.h>

#include <Platform/ModifierBits.h>

namespace TolvanUI {

std::optional<CollectionViewNavigationKey> navigationKey(const Platform::Event& event, int qtKey)
{
    const bool control = event.modifierFlags & Platform::ModifierBit::kControl;
    const bool command = event.modifierFlags & Platform::ModifierBit::kCommand;
    const QString characters = event.charactersIgnoringModifiers.toLower();
    if ((control && characters == QLatin1String("f")) || qtKey == Qt::Key_Right)
        return CollectionViewNavigationKey::next;
    if ((control && characters == QLatin1String("b")) || qtKey == Qt::Key_Left)
        return CollectionViewNavigationKey::previous;
    // Down and Up count only with Command held, while Left and Right match under any modifiers.
    if ((control && characters == QLatin1String("e")) || (qtKey == Qt::Key_Down && command))
        return CollectionViewNavigationKey::last;
    if ((control && characters == QLatin1String("a")) || (qtKey == Qt::Key_Up && command))
        return CollectionViewNavigationKey::first;
    return std::nullopt;
}

} // namespace TolvanUI
