#pragma once

#include <QString>

#include <optional>

namespace TolvanLocalization {

// Points bundleLocation() somewhere else (std::nullopt restores the built-in
// resource), so that tests can serve translations from a temporary folder or
// a missing one. Never called by the program.
void setBundleLocationForTesting(std::optional<QString> location);

} // namespace TolvanLocalization
