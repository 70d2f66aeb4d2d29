#pragma once

#include <Platform/Result.h>

#include <filesystem>

namespace Platform::detail {

// The store's folder is 0700 and every file that can hold clipboard content
// 0600, whatever the process umask.
inline constexpr int kPrivateFolderMode = 0700;
inline constexpr int kPrivateFileMode = 0600;

// Creates the folder (and missing parents) and sets it to 0700.
Status makePrivateFolder(const std::filesystem::path& folder);
// Creates the file empty when missing, then sets it to 0600. Refuses symlinks.
Status makePrivateFile(const std::filesystem::path& file);
// Sets an existing file to 0600; a missing file is no error.
Status restrictFileIfPresent(const std::filesystem::path& file);
// Writes bytes to a temporary file in the same folder (0600), syncs and
// renames it into place.
Status writeFileAtomically(const std::filesystem::path& file, const char* data, std::size_t size);

} // namespace Platform::detail
