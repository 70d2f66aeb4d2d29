#pragma once

#include <Platform/SystemLog.h>

namespace Platform::detail {

// The object store's log. Entries name entities, ids, sizes and counts only.
const SystemLogger& storeLog();

} // namespace Platform::detail
