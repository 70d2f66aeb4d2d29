#pragma once

#include <Platform/Result.h>

#include <filesystem>

namespace Platform::detail {

enum class StoreFileState {
    Missing, // no file yet: a new store
    Empty, // a zero-length file: a new store
    Readable, // a database whose header and schema table read
    Damaged, // not a database, malformed or truncated
};

// Looks at the store file before it is opened, without changing it. A file
// that cannot be reached (a folder in its place, a link, no access, an I/O
// failure) is an Io error naming the path: nothing may then be moved or
// replaced, since the data may be intact.
//
// Thread: any; reads the file only.
Result<StoreFileState> inspectStoreFile(const std::filesystem::path& storeFile);

// Moves the store file and everything that belongs to it (-wal, -shm,
// -journal, the external content folder, the search index and its side
// files) into one new dated folder beside it, and answers that folder. The
// caller holds the store's lock.
Result<std::filesystem::path> moveStoreSetAside(const std::filesystem::path& storeFile);

} // namespace Platform::detail
