#pragma once

#include <Platform/Result.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Platform {

// Whether the non-empty regular file `file` is no SQLite database, or a
// damaged one: its header is not SQLite's, claims more pages than the file
// holds, or SQLite calls the file not a database or corrupt when it reads
// the schema table. Reads the file only. A file that cannot be read (no
// access, an I/O failure) is an error, never damage: its data may be intact.
//
// Thread: any.
Result<bool> isDamagedSqliteFile(const std::filesystem::path& file);

// Moves `file` and each of its companions that exists (the file's name
// followed by one of `suffixes`: "-wal", "-shm", ...) into one new folder
// beside it, named after the file, "-damaged-" and the UTC time, made 0700,
// and answers that folder. The caller keeps anyone else from opening or
// moving the file meanwhile.
Result<std::filesystem::path> moveSqliteFileSetAside(const std::filesystem::path& file,
    const std::vector<std::string>& suffixes);

} // namespace Platform
