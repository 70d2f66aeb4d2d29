#pragma once

#include <Platform/Result.h>

#include <string>

namespace Platform {

// Error codes of the keyevents layer (Error::code within ErrorDomain::KeyEvents).
enum class KeyEventsErrorCode : int {
    NoDisplay = 1701, // no X display could be reached, or the connection broke
    NoEventPosting, // the display lacks the XTEST extension
    NoKeyboardLayout, // the display's keymap could not be read
    NoKeyForCharacter, // no key types the character (and none could be bound to it)
    NoModifierKey, // the layout has no key for a requested modifier
    PostFailed, // the display refused a request
    TargetNotActive, // the window a keystroke was meant for is no longer the active one
};
constexpr ErrorDomain errorDomainOf(KeyEventsErrorCode) { return ErrorDomain::KeyEvents; }

inline Error keyEventsError(KeyEventsErrorCode code, std::string message)
{
    return Error { code, std::move(message) };
}

} // namespace Platform
