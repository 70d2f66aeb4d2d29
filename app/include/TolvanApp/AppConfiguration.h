#pragma once

#include <QString>

#include <filesystem>
#include <optional>

// The application's configuration values: where its store lives and what
// the About window says of the build. Values, no state.
namespace Tolvan::AppConfiguration {

// "Tolvan/Tolvan.db" in the user's application-data folder, the folder made
// (0700) when missing; stops the process with "Error creating store URL: "
// and the reason when it cannot be. Any thread.
std::filesystem::path storeURL();

// The build number, as the About window shows it.
QString bundleVersion();

// The copyright line, or nothing when the build carries none.
std::optional<QString> copyright();

} // namespace Tolvan::AppConfiguration
