#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

enum class DurationUnit { Day, Week, Month, Year };

// An amount of one calendar unit in the locale's words, full units style:
// "3 days", "1 week", "6 months" in English. Absent when ICU has no format
// for the locale. Thread-safe; each call builds its own formatter.
std::optional<std::string> formatDuration(std::int64_t amount, DurationUnit unit, std::string_view locale);

} // namespace Platform
