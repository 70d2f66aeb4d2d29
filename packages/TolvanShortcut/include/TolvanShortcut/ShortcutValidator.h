#pragma once

#include <TolvanShortcut/ModifierFlags.h>

#include <QString>

#include <cstdint>
#include <optional>

namespace TolvanShortcut {

// Why a shortcut cannot be had: the explanation shown to the user, or the
// empty text when there is none.
struct ShortcutValidatorError {
    QString errorDescription;

    bool operator==(const ShortcutValidatorError&) const = default;
};

// Answers, for a shortcut the user just typed, whether it may be used at all
// and whether the desktop or the application's own menu already uses it.
// Main thread.
class ShortcutValidator {
public:
    virtual ~ShortcutValidator() = default;

    // Whether any key with Option (and neither Control nor Command) is
    // acceptable.
    virtual bool allowAnyShortcutWithOptionModifier() const = 0;
    virtual void setAllowAnyShortcutWithOptionModifier(bool allow) = 0;

    virtual bool isValid(std::int64_t keyCode, ModifierFlags modifierFlags) const = 0;

    // The error, with its explanation, when another application holds the
    // shortcut system-wide or an item of the application's main menu has it;
    // nothing when it is free. A check that cannot be made counts as free.
    virtual std::optional<ShortcutValidatorError> isTakenBySystem(std::int64_t keyCode, ModifierFlags modifierFlags) = 0;
};

} // namespace TolvanShortcut
