#include <TolvanCore/SyncManager.h>

#include <TolvanLocalization/Localized.h>

namespace TolvanCore {

std::optional<QString> SyncStatus::localizedDescription() const
{
    switch (state) {
    case State::Syncing:
        return Localized::Preferences::Sync::Status::syncing();
    case State::Synced:
        return Localized::Preferences::Sync::Status::lastSync();
    case State::Disabled:
    case State::Idle:
        break;
    }
    return std::nullopt;
}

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
