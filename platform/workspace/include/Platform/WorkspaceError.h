#pragma once

#include <Platform/Result.h>

#include <string>

namespace Platform {

// Error codes of the workspace layer (Error::code within ErrorDomain::Workspace).
enum class WorkspaceErrorCode : int {
    NotFound = 1401, // nothing exists at the path (a link that leads nowhere included)
    NotADirectory, // a folder was asked for and something else is there
    IsADirectory, // a file's size was asked for and a folder is there
    Unreadable, // the system refused to say: no permission, a loop of links, an I/O error
    InvalidSize, // an icon size of zero or less, or past kMaxIconSide
    NotARegularFile, // a file's bytes were asked for and a folder, pipe, device or socket is there
};
constexpr ErrorDomain errorDomainOf(WorkspaceErrorCode) { return ErrorDomain::Workspace; }

inline Error workspaceError(WorkspaceErrorCode code, std::string message)
{
    return Error { code, std::move(message) };
}

} // namespace Platform
