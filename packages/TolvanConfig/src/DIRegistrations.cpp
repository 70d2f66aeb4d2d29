/*
 * Registers the remote flag provider as a singleton, so the factory lambda does not run for each
 * request.
 */
#include <TolvanConfig/DIRegistrations.h>

#include <TolvanConfig/SuiteRemoteConfigProvider.h>

namespace TolvanConfig {

std::shared_ptr<RemoteConfigProvider> remoteConfigProvider(const TolvanDI::DI&)
{
    return TolvanDI::DI::singleton([] { return std::make_shared<SuiteRemoteConfigProvider>(); });
}

} // namespace TolvanConfig
