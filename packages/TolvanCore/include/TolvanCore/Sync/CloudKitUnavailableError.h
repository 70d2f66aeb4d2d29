#pragma once

#include <Platform/CloudError.h>
#include <Platform/Result.h>

namespace TolvanCore {

// The availability check's answer when the sync server gives no identity at
// all (a "sync-server" setting that cannot be used, a server that cannot be
// opened): no account can be asked, so the check fails at once. Its own
// code, apart from the account answers of a reachable server.
enum class CloudKitUnavailableError : int { NoIdentity = 1000 };
constexpr Platform::ErrorDomain errorDomainOf(CloudKitUnavailableError) { return Platform::ErrorDomain::Cloud; }

inline Platform::Error makeCloudKitUnavailableError()
{
    return Platform::Error { CloudKitUnavailableError::NoIdentity, "CloudKit is unavailable" };
}

inline bool isCloudKitUnavailableError(const Platform::Error& error)
{
    return Platform::hasCode(error, CloudKitUnavailableError::NoIdentity);
}

} // namespace TolvanCore
