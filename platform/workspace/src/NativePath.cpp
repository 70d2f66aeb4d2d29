#include "NativePath.h"

#include <Platform/WorkspaceError.h>

#include <QFile>

#include <cerrno>

namespace Platform {

std::optional<QByteArray> nativePath(const QString& path)
{
    if (path.contains(QChar(u'\0')))
        return std::nullopt;
    return QFile::encodeName(path);
}

Error pathLookupError(int errorNumber)
{
    switch (errorNumber) {
    case ENOENT:
    case ENOTDIR:
        return workspaceError(WorkspaceErrorCode::NotFound, "Nothing exists at the path");
    case EACCES:
    case EPERM:
        return workspaceError(WorkspaceErrorCode::Unreadable, "Permission denied");
    case ELOOP:
        return workspaceError(WorkspaceErrorCode::Unreadable, "Too many levels of symbolic links");
    case ENAMETOOLONG:
        return workspaceError(WorkspaceErrorCode::Unreadable, "Path too long");
    default:
        return workspaceError(WorkspaceErrorCode::Unreadable, "System error " + std::to_string(errorNumber));
    }
}

} // namespace Platform
