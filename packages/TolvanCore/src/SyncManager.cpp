#include <TolvanCore/SyncManager.h>

#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/Sync/SyncManagerImpl.h>

#include <Platform/CloudContainer.h>

namespace TolvanCore {

void InactiveSyncManager::sync(Completion completion)
{
    if (completion)
        completion({});
}

std::shared_ptr<SyncManager> syncManager(const TolvanDI::DI& di)
{
    return TolvanDI::DI::mainThreadSingleton(
        [&]() -> std::shared_ptr<SyncManager> {
            std::shared_ptr<PersistentStack> stack = persistentStack(di);
            auto manager = std::make_shared<SyncManagerImpl>(
                stack->container(), Platform::makeCloudContainer("iCloud.app.tolvan.Tolvan", QString()));
            // The manager lives no longer than its store.
            return std::shared_ptr<SyncManager>(manager.get(), [manager, stack](SyncManager*) mutable {
                manager.reset();
                stack.reset();
            });
        });
}

} // namespace TolvanCore
