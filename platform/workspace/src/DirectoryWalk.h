#pragma once

#include <Platform/Workspace.h>

#include <QByteArray>

namespace Platform {

// The folder walk behind Workspace::directorySize, for a path already in the
// system's encoding. Reentrant: everything it holds lives on its caller's
// stack, so any number may run at once on any threads.
Result<DirectorySize> walkDirectory(const QByteArray& nativePath, const DirectoryWalkLimits& limits);

} // namespace Platform
