#pragma once

#include <TolvanConfig/RemoteConfigProvider.h>

#include <TolvanDI/DI.h>

#include <memory>

namespace TolvanConfig {

// The configuration package's registrations.

// The process's one provider, a SuiteRemoteConfigProvider over the shared
// client (a singleton).
std::shared_ptr<RemoteConfigProvider> remoteConfigProvider(const TolvanDI::DI&);

} // namespace TolvanConfig
