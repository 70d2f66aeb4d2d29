#pragma once

#include <TolvanConfig/RemoteConfig.h>

namespace TolvanConfig {

// The remote flags of the system, each a key-path function for
// RemoteConfig<bool>. All default to false.

// Empty the search index before rebuilding it.
RemoteConfig<bool>::Item isReindexingIndexResetEnabled(const RemoteConfig<bool>&);
// Rebuild the search index by walking the store.
RemoteConfig<bool>::Item isManualReindexingEnabled(const RemoteConfig<bool>&);
// Rebuild the search index through the store's indexing delegate.
RemoteConfig<bool>::Item isSpotlightReindexingEnabled(const RemoteConfig<bool>&);

} // namespace TolvanConfig
