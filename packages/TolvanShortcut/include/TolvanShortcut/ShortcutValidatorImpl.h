#pragma once

#include <TolvanShortcut/ApplicationMainMenu.h>
#include <TolvanShortcut/DIRegistrations.h>
#include <TolvanShortcut/ShortcutValidator.h>

#include <TolvanDI/Injected.h>

namespace TolvanShortcut {

// Validity by a fixed table; "taken" by asking the X server whether another
// client holds the key combination, then by searching the main menu.
//
// The option-modifier allowance starts switched off; the registration
// switches it on. Without a hot-key center only the menu is searched.
// Main thread.
class ShortcutValidatorImpl final : public ShortcutValidator {
public:
    explicit ShortcutValidatorImpl(MainMenuSource mainMenu = applicationMainMenu);

    // ShortcutValidator
    bool allowAnyShortcutWithOptionModifier() const override { return m_allowAnyShortcutWithOptionModifier; }
    void setAllowAnyShortcutWithOptionModifier(bool allow) override { m_allowAnyShortcutWithOptionModifier = allow; }
    bool isValid(std::int64_t keyCode, ModifierFlags modifierFlags) const override;
    std::optional<ShortcutValidatorError> isTakenBySystem(std::int64_t keyCode, ModifierFlags modifierFlags) override;

private:
    TolvanDI::Injected<std::shared_ptr<Platform::HotKeyCenter>> m_hotKeyCenter { hotKeyCenter };
    MainMenuSource m_mainMenu;
    bool m_allowAnyShortcutWithOptionModifier { false };
};

} // namespace TolvanShortcut
