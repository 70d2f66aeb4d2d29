#include <TolvanShortcut/ShortcutValidatorImpl.h>

#include "KeyNames.h"

#include <Platform/MainThreadCheck.h>

#include <TolvanLocalization/LocalizedString.h>

#include <algorithm>
#include <array>

namespace TolvanShortcut {

namespace {

constexpr std::uint64_t kReducedMask
    = ModifierFlags::kShift | ModifierFlags::kControl | ModifierFlags::kOption | ModifierFlags::kCommand;

// F1 to F20.
constexpr std::array<std::int64_t, 20> kFunctionKeyCodes { 122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111,
    105, 107, 113, 106, 64, 79, 80, 90 };
constexpr std::int64_t kSpaceKeyCode = 49;
constexpr std::int64_t kEscapeKeyCode = 53;

QString takenBySystemExplanation()
{
    return TolvanLocalization::localizedString("Shortcut", "validator.taken-by-system", {},
        "This combination cannot be used because it is already used by a system-wide keyboard shortcut.\n"
        "If you really want to use this key combination, most shortcuts can be changed in your desktop's "
        "keyboard settings.");
}

QString takenByMenuItemExplanation(const QString& title)
{
    const Platform::FormatArgument arguments[] = { title };
    return TolvanLocalization::localizedString("Shortcut", "validator.taken-by-menu-item", arguments,
        "This shortcut cannot be used because it is already used by the menu item \u2018%@\u2019.");
}

// Depth first: an item's submenu before the item itself.
const MainMenuItem* findMenuItem(const std::vector<MainMenuItem>& items, const QString& keyEquivalent,
    std::uint64_t reducedModifiers)
{
    for (const auto& item : items) {
        if (const auto* inSubmenu = findMenuItem(item.submenu, keyEquivalent, reducedModifiers))
            return inSubmenu;
        // An item without a key equivalent has no shortcut to clash with.
        if (item.keyEquivalent.isEmpty())
            continue;
        const QString lowered = item.keyEquivalent.toLower();
        std::uint64_t modifiers = item.keyEquivalentModifierMask.rawValue;
        if (lowered != item.keyEquivalent)
            modifiers |= ModifierFlags::kShift;
        if (lowered == keyEquivalent && (modifiers & kReducedMask) == reducedModifiers)
            return &item;
    }
    return nullptr;
}

} // namespace

ShortcutValidatorImpl::ShortcutValidatorImpl(MainMenuSource mainMenu)
    : m_mainMenu(std::move(mainMenu))
{
}

bool ShortcutValidatorImpl::isValid(std::int64_t keyCode, ModifierFlags modifierFlags) const
{
    const std::uint64_t modifiers = modifierFlags.rawValue & kReducedMask;
    if (std::find(kFunctionKeyCodes.begin(), kFunctionKeyCodes.end(), keyCode) != kFunctionKeyCodes.end())
        return true;
    if (modifiers == 0)
        return false;
    if (modifiers & (ModifierFlags::kControl | ModifierFlags::kCommand))
        return true;
    if (!(modifiers & ModifierFlags::kOption))
        return false;
    if (keyCode == kSpaceKeyCode || keyCode == kEscapeKeyCode)
        return true;
    return m_allowAnyShortcutWithOptionModifier;
}

std::optional<ShortcutValidatorError> ShortcutValidatorImpl::isTakenBySystem(std::int64_t keyCode,
    ModifierFlags modifierFlags)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto& center = *m_hotKeyCenter;
    if (center && center->isTakenByAnotherClient({ keyCode, modifierFlags.rawValue }))
        return ShortcutValidatorError { takenBySystemExplanation() };

    const QString equivalent = keyEquivalent(keyCode, keyDisplayName(keyCode, center.get()));
    const auto menu = m_mainMenu ? m_mainMenu() : std::vector<MainMenuItem> {};
    if (const auto* item = findMenuItem(menu, equivalent, modifierFlags.rawValue & kReducedMask))
        return ShortcutValidatorError { takenByMenuItemExplanation(item->title) };
    return std::nullopt;
}

} // namespace TolvanShortcut
