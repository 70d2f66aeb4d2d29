#pragma once

#include <Platform/Result.h>

#include <QByteArray>
#include <QString>

namespace TolvanCore::detail {

// The process's own folder for temporary files that can hold clipboard
// content: made on first use with mkdtemp under $XDG_RUNTIME_DIR (a per-user
// tmpfs), else under the temp dir, set to 0700, and removed with everything in
// it when the process exits normally. A shared, predictable folder would let
// other users read, swap or pre-plant files. Thread-safe. A failure to make
// it is returned and tried again on the next call.
class PrivateTemporaryDirectory {
public:
    static constexpr int kFolderMode = 0700;
    static constexpr int kFileMode = 0600;

    // The folder's absolute path.
    [[nodiscard]] static Platform::Result<QString> path();

    // Writes `bytes` to a new file `name` in the folder, created exclusively
    // with mode 0600 (a name that exists already is an error, symlinks are not
    // followed). Gives the file's absolute path.
    [[nodiscard]] static Platform::Result<QString> writeNewFile(const QString& name, const QByteArray& bytes);
    // The same in another private folder of ours (one the caller made 0700).
    [[nodiscard]] static Platform::Result<QString> writeNewFile(
        const QString& folder, const QString& name, const QByteArray& bytes);

    // Where the folder is made, given the value of $XDG_RUNTIME_DIR: that
    // folder when it is absolute, exists, is owned by this user and closed to
    // everyone else; otherwise the temp dir.
    static QByteArray baseDirectory(const QByteArray& runtimeDirectory);
};

} // namespace TolvanCore::detail
