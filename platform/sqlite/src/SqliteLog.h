#pragma once

#include <Platform/SystemLog.h>

namespace Platform::detail {

// The layer's one log ("Sqlite" under the bundle identifier).
const SystemLogger& sqliteLog();

} // namespace Platform::detail
