// The sync's background context: its reads, and its save merged into the
// view context. Runs on the sync's worker, inside perform blocks of the
// context.

#include "Sync/SyncStore.h"

#include <Platform/DispatchQueue.h>
#include <Platform/FetchRequest.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>
#include <Platform/UndoManager.h>

namespace TolvanCore::Sync {

using Platform::ManagedObject;
using Platform::Status;

SyncStore::SyncStore(Platform::PersistentContainer& container)
    : m_container(container)
{
    auto made = m_container.newBackgroundContext("sync");
    if (made) {
        m_context = std::move(*made);
        // Downloaded objects are checked before their save (passesChecks);
        // the save checks again, so nothing unchecked is ever stored.
        m_context->setValidatesObjects(true);
    }
}

SyncStore::~SyncStore() = default;

std::vector<ManagedObject*> SyncStore::fetchAll(const char* entity, std::optional<Platform::Predicate> predicate)
{
    Platform::FetchRequest request(entity);
    request.predicate = std::move(predicate);
    auto found = context().fetch(request);
    if (!found) {
        m_logger->error("Fetching " + std::string(entity) + " failed: " + found.error().message);
        return {};
    }
    return *found;
}

Status SyncStore::save()
{
    if (!context().hasChanges())
        return {};
    Platform::UndoManager* undo = nullptr;
    bool wasOn = false;
    Platform::DispatchQueue::main().sync([&] {
        undo = m_container.viewContext().undoManager();
        if (undo && undo->isUndoRegistrationEnabled()) {
            undo->disableUndoRegistration();
            wasOn = true;
        }
    });
    auto saved = context().save();
    // The view context merges on the main queue; wait for it so the
    // caller sees its changes there.
    Platform::DispatchQueue::main().sync([&] {
        m_container.viewContext().processPendingChanges();
        if (undo && wasOn)
            undo->enableUndoRegistration();
    });
    if (!saved) {
        m_logger->error("Error saving remote changes: " + saved.error().message);
        context().rollback();
    }
    if (m_settle)
        m_settle(saved);
    if (!saved)
        return saved;
    return context().hasChanges() ? save() : saved;
}

} // namespace TolvanCore::Sync
