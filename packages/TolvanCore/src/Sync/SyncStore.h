#pragma once

#include <TolvanLogging/InjectedLogger.h>

#include <Platform/Predicate.h>
#include <Platform/Result.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Platform {
class ManagedObject;
class ManagedObjectContext;
class PersistentContainer;
} // namespace Platform

namespace TolvanCore::Sync {

// The sync's own background context on the store, the reads of its rows and
// the save that merges them into the view context. Every step of the engine
// works through it.
//
// Thread: the engine's worker, inside a perform block of the context; the
// save waits for the main queue to merge. Errors: a failed fetch is logged
// and reads as no rows; a failed save is logged, rolled back and answered.
class SyncStore {
public:
    explicit SyncStore(Platform::PersistentContainer& container);
    ~SyncStore();
    SyncStore(const SyncStore&) = delete;
    SyncStore& operator=(const SyncStore&) = delete;

    Platform::PersistentContainer& container() { return m_container; }
    // Null when the store gave no context.
    Platform::ManagedObjectContext* contextIfMade() { return m_context.get(); }
    Platform::ManagedObjectContext& context() { return *m_context; }
    TolvanLogging::InjectedLogger& logger() { return m_logger; }

    std::vector<Platform::ManagedObject*> fetchAll(const char* entity,
        std::optional<Platform::Predicate> predicate = {});
    // Saves with undo registration off in the view context, which holds the
    // changes when it returns. Changes the settling makes are saved too.
    Platform::Status save();
    // Told after every save that had changes, whether it failed (and was
    // rolled back) or not.
    void setSettling(std::function<void(const Platform::Status& saved)> settle) { m_settle = std::move(settle); }

private:
    Platform::PersistentContainer& m_container;
    std::unique_ptr<Platform::ManagedObjectContext> m_context;
    TolvanLogging::InjectedLogger m_logger { "SyncEngine" };
    std::function<void(const Platform::Status&)> m_settle;
};

} // namespace TolvanCore::Sync
