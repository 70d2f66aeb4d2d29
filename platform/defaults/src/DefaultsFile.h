#pragma once

#include <Platform/Result.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The file operations under the defaults: bounded reads, atomic private
// writes, and keeping a bad file aside instead of overwriting it. Errors carry
// errno as the code.
namespace Platform::DefaultsFile {

// The file's bytes; nullopt when it does not exist. A file that is not a
// regular file, cannot be read or is larger than maxSize is an error.
Result<std::optional<std::string>> read(const std::filesystem::path& file, std::size_t maxSize);

// Replaces the file with the contents (mode 0600) through a temporary file in
// the same folder, fsync and rename, then syncs the folder. Missing folders
// are created with mode 0700.
Status writeAtomically(const std::filesystem::path& file, std::string_view contents);

// Renames the file to a free "<file>.corrupt-<UTC timestamp>[-n]" beside it
// and answers the new path. Never replaces an existing file.
Result<std::filesystem::path> moveAside(const std::filesystem::path& file);

// Writes the contents (mode 0600) to a free "<file>.corrupt-<UTC timestamp>[-n]"
// beside the file and answers its path. Never replaces an existing file.
Result<std::filesystem::path> saveAside(const std::filesystem::path& file, std::string_view contents);

} // namespace Platform::DefaultsFile
