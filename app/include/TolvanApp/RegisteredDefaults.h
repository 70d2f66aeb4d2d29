#pragma once

namespace Platform {
class UserDefaults;
}

namespace Tolvan {

// Puts the default shortcuts and the two capture rule lists into the
// registration domain of `defaults`, so a value the user stored always wins
// and removing it brings the default back. Never writes the settings file.
void registerDefaults(Platform::UserDefaults& defaults);

} // namespace Tolvan
