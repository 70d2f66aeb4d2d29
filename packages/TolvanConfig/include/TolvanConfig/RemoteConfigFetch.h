#pragma once

#include <TolvanConfig/RemoteConfigProvider.h>

#include <TolvanLogging/Logger.h>

#include <memory>
#include <string>

namespace TolvanConfig {

// Starts one fetch of the remote values and writes its outcome to `logger`:
// "Remote config: " and the values' text form at debug level, or
// "Error fetching remote config: " and the error's message at error level.
// The fetched values are not applied here; flags read them where they are
// used. `logger` is held weakly: when it is gone by the time the fetch
// completes (its owner with it), nothing is written.
void startRemoteConfigFetch(RemoteConfigProvider& provider, std::weak_ptr<const TolvanLogging::Logger> logger);

// The text form of fetched values: a JSON object of each key to its text,
// in key order, e.g. {"isManualReindexingEnabled":"true"}; {} when empty.
std::string remoteConfigDescription(const RemoteConfigProvider::Values& values);

} // namespace TolvanConfig
