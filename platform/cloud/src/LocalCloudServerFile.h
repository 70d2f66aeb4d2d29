#pragma once

#include <Platform/Result.h>
#include <Platform/SqliteConnection.h>

#include <QString>

#include <memory>
#include <optional>
#include <sys/types.h>

namespace Platform {

// Which file a path named when it was looked at: a file moved aside or
// replaced by another process has another identity than the one at the path.
struct ServerFileIdentity {
    dev_t device { 0 };
    ino_t inode { 0 };
    bool operator==(const ServerFileIdentity&) const = default;
};

// The file now at `path`, or none when there is none.
std::optional<ServerFileIdentity> serverFileIdentity(const QString& path);

struct OpenedServerFile {
    std::unique_ptr<SqliteConnection> connection;
    ServerFileIdentity identity;
};

// Opens the embedded server's file at `path` (canonical, made 0600 when
// missing) with its schema ready. A file that is not a database, or whose
// schema SQLite calls damaged, is moved aside into a dated folder beside it
// and a fresh one is started; so is the file named by `damaged` while it is
// still the one at the path (a request of this process found it damaged). A
// file another process already replaced is opened as it is. Each move is
// logged with the folder's name and posted as
// kLocalCloudServerDidMoveDamagedFile.
//
// Processes sharing the file do this one at a time, under a lock on its
// folder. Connections are opened so that closing one on a file moved aside
// never removes files by the name it had (SQLite's persistent log).
// Thread: any; the caller serializes use of one server.
Result<OpenedServerFile> openServerFile(const QString& path, std::optional<ServerFileIdentity> damaged,
    std::chrono::milliseconds busyTimeout);

// Whether an error of the server's connection says its file is damaged.
bool isDamagedServerFileError(const Error& error);

} // namespace Platform
