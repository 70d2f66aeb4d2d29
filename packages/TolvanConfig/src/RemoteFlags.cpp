/*
 * Each function pairs a boolean remote config key, spelled like the function itself, with false as
 * its default, so a flag stays off until a value turns it on.
 */
#include <TolvanConfig/RemoteFlags.h>

namespace TolvanConfig {

RemoteConfig<bool>::Item isReindexingIndexResetEnabled(const RemoteConfig<bool>&)
{
    return { QStringLiteral("isReindexingIndexResetEnabled"), false };
}

RemoteConfig<bool>::Item isManualReindexingEnabled(const RemoteConfig<bool>&)
{
    return { QStringLiteral("isManualReindexingEnabled"), false };
}

RemoteConfig<bool>::Item isSpotlightReindexingEnabled(const RemoteConfig<bool>&)
{
    return { QStringLiteral("isSpotlightReindexingEnabled"), false };
}

} // namespace TolvanConfig
