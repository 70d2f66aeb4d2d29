/*
 * Supplies the process's cloud container and sync manager, each made once as a main-thread
 * singleton. The manager gets a function that resolves the cloud container rather than the
 * container itself, so it decides when the container is first made.
 */
#include <TolvanCore/SyncManager.h>

#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/Sync/SyncManagerImpl.h>

#include <Platform/CloudContainer.h>
#include <Platform/UserDefaults.h>

namespace TolvanCore {

std::shared_ptr<Platform::CloudContainer> cloudContainer(const TolvanDI::DI&)
{
    return TolvanDI::DI::mainThreadSingleton([]() -> std::shared_ptr<Platform::CloudContainer> {
        // Read once: a server chosen later takes effect at the next start.
        const auto server = Platform::UserDefaults::standard()->value(QStringLiteral("sync-server"));
        const QString* text = server ? server->asString() : nullptr;
        // With no stored setting, or one that asString answers with null, an empty string is
        // passed.
        return Platform::makeCloudContainer(QStringLiteral("iCloud.app.tolvan.Tolvan"), text ? *text : QString());
    });
}

void SyncManager::checkCloudKitAvailability(std::function<void(bool, std::optional<Platform::Error>)> completion)
{
    SyncManagerImpl::checkCloudKitAvailability(TolvanDI::DI::resolve(cloudContainer), std::move(completion));
}

std::shared_ptr<SyncManager> syncManager(const TolvanDI::DI&)
{
    return TolvanDI::DI::mainThreadSingleton(
        []() -> std::shared_ptr<SyncManager> {
            std::shared_ptr<PersistentStack> stack = TolvanDI::DI::resolve(persistentStack);
            auto manager = std::make_shared<SyncManagerImpl>(
                stack->container(), [] { return TolvanDI::DI::resolve(cloudContainer); });
            // The manager lives no longer than its store.
            return std::shared_ptr<SyncManager>(manager.get(), [manager, stack](SyncManager*) mutable {
                // The deleter's captures own both objects. The manager goes first, so the stack is
                // still there while its destructor runs.
                manager.reset();
                stack.reset();
            });
        });
}

} // namespace TolvanCore
