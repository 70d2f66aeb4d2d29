#pragma once

#include <Platform/Result.h>

#include <string>

namespace Platform {

// Error codes of the pasteboard layer (Error::code within ErrorDomain::Pasteboard).
enum class PasteboardErrorCode : int {
    NoDisplay = 2001, // no X display could be reached, or the connection broke
    Timeout, // the clipboard owner did not answer within the read limit
    Unreadable, // the owner refused to list its types, or listed them malformed
    ContentChanged, // the clipboard changed while the reading ran: read again
};
constexpr ErrorDomain errorDomainOf(PasteboardErrorCode) { return ErrorDomain::Pasteboard; }

inline Error pasteboardError(PasteboardErrorCode code, std::string message)
{
    return Error { code, std::move(message) };
}

} // namespace Platform
