#pragma once

#include <string_view>

namespace Platform {

// Stops the process after writing the exact message to standard error and to
// the system log. For programming and configuration errors only.
[[noreturn]] void fatalError(std::string_view message);

} // namespace Platform
