#pragma once

#include <Platform/Result.h>

#include <QByteArray>
#include <QString>

#include <optional>

namespace Platform {

// The bytes the system calls take for a path (the locale's file-name
// encoding, as QFile uses), or nothing for a path holding a NUL: the system
// would silently cut it there and answer for a different path.
std::optional<QByteArray> nativePath(const QString& path);

// The error for a failed stat or open of a path. ENOENT, and ENOTDIR from a
// parent that is not a folder, mean nothing is there; the rest mean the
// system refused to say. Messages never name the path: callers log them.
Error pathLookupError(int errorNumber);

} // namespace Platform
