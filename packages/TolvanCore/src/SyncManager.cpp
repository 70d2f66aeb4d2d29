#include <TolvanCore/SyncManager.h>

namespace TolvanCore {

void InactiveSyncManager::sync(Completion completion)
{
    if (completion)
        completion({});
}

std::shared_ptr<SyncManager> syncManager(const TolvanDI::DI&)
{
    return TolvanDI::DI::mainThreadSingleton(
        []() -> std::shared_ptr<SyncManager> { return std::make_shared<InactiveSyncManager>(); });
}

} // namespace TolvanCore
