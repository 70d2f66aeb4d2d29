#pragma once

#include <Platform/CloudError.h>
#include <Platform/Result.h>

namespace TolvanCore::Sync {

// The error a failed cloud request ends a step with. A partial failure is
// named by the first item that failed on its own account, message and code;
// the others only failed with it.
Platform::Error cloudFailure(const Platform::CloudError& error);

} // namespace TolvanCore::Sync
