#pragma once

#include <TolvanDI/SharedConfiguration.h>

#include <Platform/Result.h>

#include <filesystem>
#include <memory>
#include <string>

namespace Platform {
class UserDefaults;
}

namespace TolvanCore {

// What the core takes from the application shell at start-up. The shell sets
// it once, before the first core registration is resolved; readers take one
// member at a time: `coreConfiguration()[&CoreConfiguration::storeURL]`.
struct CoreConfiguration {
    // The store file; its folder belongs to the store.
    std::filesystem::path storeURL;
    // The cloud container the sync works with.
    std::string cloudKitContainerIdentifier;
    // The settings store handed to the history manager.
    std::shared_ptr<Platform::UserDefaults> defaults;
};

// The core's one start-up configuration, made on first use, unset.
TolvanDI::SharedConfiguration<CoreConfiguration>& coreConfiguration();

// Where the store lives: "Tolvan/Tolvan.db" inside `applicationSupport`. The
// "Tolvan" folder (and any missing folder above it) is created 0700, and an
// existing "Tolvan" folder is narrowed to 0700, because the store holds
// clipboard content. A failure answers an Io error naming the folder's role,
// never its path.
[[nodiscard]] Platform::Result<std::filesystem::path> makeStoreLocation(const std::filesystem::path& applicationSupport);

// The store file that makeStoreLocation answers for `applicationSupport`,
// without making anything.
std::filesystem::path storeFileIn(const std::filesystem::path& applicationSupport);

// The user's application-data folder: $XDG_DATA_HOME when it is an absolute
// path, else "$HOME/.local/share". An Io error when neither can be formed.
[[nodiscard]] Platform::Result<std::filesystem::path> applicationSupportDirectory();

// The application's store location, made ready; stops the process with
// "Error creating store URL: " and the reason when it cannot be.
std::filesystem::path storeLocation();

} // namespace TolvanCore
