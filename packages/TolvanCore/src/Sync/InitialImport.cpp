// The objects the store held before sync, linked and logged as inserts.
// Runs on the sync's worker, inside perform blocks of the sync's context.

#include "Sync/InitialImport.h"

#include "Sync/ChangeLog.h"
#include "Sync/RecordMapping.h"
#include "Sync/SyncStore.h"

#include <Platform/FetchRequest.h>
#include <Platform/ManagedObject.h>
#include <Platform/ManagedObjectContext.h>

#include <set>

namespace TolvanCore::Sync {

using Platform::ManagedObject;
using Platform::Status;

InitialImport::InitialImport(SyncStore& store, ChangeLog& changeLog, RecordMapping& mapping)
    : m_store(store)
    , m_changeLog(changeLog)
    , m_mapping(mapping)
{
}

// Links read once up front: a fetch per object would scan every link
// made so far in this same save.
Status InitialImport::importAll()
{
    std::set<QString> linkedURIs;
    std::set<QString> linkedNames;
    for (ManagedObject* metadata : m_store.fetchAll("ObjectMetadata")) {
        linkedURIs.insert(metadata->stringValue("objectURI").value_or(QString()));
        linkedNames.insert(metadata->stringValue("cloudKitRecordName").value_or(QString()));
    }
    for (const QString& type : syncedTypesInOrder()) {
        Platform::FetchRequest request(type.toStdString());
        request.includesSubentities = false;
        auto objects = m_store.context().fetch(request);
        if (!objects)
            return objects.error();
        for (ManagedObject* object : *objects) {
            const QString uri = object->objectID().uriRepresentation().toString();
            if (linkedURIs.contains(uri))
                continue;
            const QString name = m_mapping.recordNameOf(*object);
            if (name.isEmpty()) {
                m_mapping.reportNameless(*object);
                continue;
            }
            // Two objects under one name (the same content twice) share
            // one record; the first keeps the link.
            if (linkedNames.contains(name))
                continue;
            m_changeLog.noteChange(
                *m_changeLog.makeMetadata(*object, name), ChangeLog::Insert, RecordMapping::keysOf(*object));
            linkedURIs.insert(uri);
            linkedNames.insert(name);
        }
    }
    return m_store.save();
}

} // namespace TolvanCore::Sync
