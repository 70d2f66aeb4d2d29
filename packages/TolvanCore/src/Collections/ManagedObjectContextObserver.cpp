#include <TolvanCore/ManagedObjectContextObserver.h>

#include <Platform/ManagedObject.h>
#include <Platform/ManagedObjectContext.h>

#include <unordered_set>

namespace TolvanCore {

ManagedObjectContextObserver::ManagedObjectContextObserver(Platform::ManagedObjectContext& context)
    : m_context(context)
{
    // The subscription ends in the destructor, on the context's queue, so it
    // never reaches a destroyed observer.
    m_notificationObserver = m_context.observeObjectsDidChange(
        [this](const Platform::ObjectsDidChangeNotice& notice) { handleObjectsDidChange(notice); });
}

ManagedObjectContextObserver::~ManagedObjectContextObserver()
{
    m_handlerForManagedObjectID.clear();
    m_notificationObserver.cancel();
}

void ManagedObjectContextObserver::handleObjectsDidChange(const Platform::ObjectsDidChangeNotice& notice)
{
    if (!m_isEnabled)
        return;

    std::vector<ManagedObjectContextChange> changes;
    changes.reserve(notice.inserted.size() + notice.deleted.size() + notice.updated.size() + notice.refreshed.size());
    const auto append = [&](const std::vector<Platform::ManagedObject*>& objects, ManagedObjectChange kind) {
        for (Platform::ManagedObject* object : objects)
            changes.push_back({ kind, object });
    };
    append(notice.inserted, ManagedObjectChange::Insert);
    append(notice.deleted, ManagedObjectChange::Delete);
    append(notice.updated, ManagedObjectChange::Update);
    append(notice.refreshed, ManagedObjectChange::Refresh);
    if (m_contextChangeHandler)
        m_contextChangeHandler(notice, changes);

    if (m_handlerForManagedObjectID.empty())
        return;
    const std::unordered_set<Platform::ManagedObject*> inserted(notice.inserted.begin(), notice.inserted.end());
    const std::unordered_set<Platform::ManagedObject*> updated(notice.updated.begin(), notice.updated.end());
    const std::unordered_set<Platform::ManagedObject*> deleted(notice.deleted.begin(), notice.deleted.end());

    // Each object once, in the order of the notice's sets.
    std::vector<Platform::ManagedObject*> observed;
    std::unordered_set<Platform::ManagedObject*> seen;
    for (const ManagedObjectContextChange& change : changes) {
        if (seen.insert(change.object).second && m_handlerForManagedObjectID.contains(change.object->objectID()))
            observed.push_back(change.object);
    }
    for (Platform::ManagedObject* object : observed) {
        // Read anew: an earlier handler may have removed this one.
        auto handler = m_handlerForManagedObjectID.find(object->objectID());
        if (handler == m_handlerForManagedObjectID.end())
            continue;
        ManagedObjectChange kind = ManagedObjectChange::Refresh;
        if (inserted.contains(object))
            kind = ManagedObjectChange::Insert;
        else if (updated.contains(object))
            kind = ManagedObjectChange::Update;
        else if (deleted.contains(object))
            kind = ManagedObjectChange::Delete;
        // A copy: the handler may remove itself from the map.
        ObjectChangeHandler call = handler->second;
        call(*object, kind);
    }
}

} // namespace TolvanCore
