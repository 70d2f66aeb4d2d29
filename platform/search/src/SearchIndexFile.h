#pragma once

#include <Platform/Result.h>

#include <filesystem>

namespace Platform::detail {

// The index holds clipboard text: its file is 0600 whatever the umask.
inline constexpr int kPrivateIndexFileMode = 0600;

// Creates the file empty when missing and sets it to 0600; refuses a
// symbolic link and anything that is not a regular file.
Status makePrivateIndexFile(const std::filesystem::path& file);
// Sets the file's -wal and -shm companions to 0600 where they exist.
Status restrictIndexCompanions(const std::filesystem::path& file);
// Removes the file and its companions; missing ones are no error.
Status removeIndexFiles(const std::filesystem::path& file);

} // namespace Platform::detail
