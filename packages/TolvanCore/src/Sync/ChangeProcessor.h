#pragma once

#include "Sync/IncomingRecord.h"
#include "Sync/ObjectSnapshot.h"

#include <Platform/CloudRecord.h>
#include <Platform/Result.h>

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Platform {
class ManagedObject;
} // namespace Platform

namespace TolvanCore::Sync {

class ChangeLog;
class SyncStore;
class UnsentKeys;
class WaitingReferences;

// Applies downloaded records and deletions to the store: finds each record's
// object by its link or its natural key, or makes it, and writes the fields
// the record carries, checked against the attributes' types. Keys changed on
// this machine and not uploaded yet keep their values. An object that would
// fail its checks loses the record's changes, so the rest of its batch is
// still saved.
//
// Thread: the engine's worker, inside a perform block of the sync's context.
// Errors: records that do not fit are skipped with a log line (record name
// and type only); nothing is answered.
class ChangeProcessor {
public:
    ChangeProcessor(SyncStore& store, ChangeLog& changeLog, WaitingReferences& waiting,
        std::shared_ptr<UnsentKeys> unsentKeys);
    ChangeProcessor(const ChangeProcessor&) = delete;
    ChangeProcessor& operator=(const ChangeProcessor&) = delete;

    // Applies one record: found by its link, or by its natural key, or made.
    // `forceApply`: our own record as the server answered it, applied whole.
    void applyRecord(const IncomingRecord& incoming, bool forceApply);
    void applyDeletion(const Platform::CloudRecordID& id);
    // The batch was saved or rolled back.
    void settleBatch(const Platform::Status& saved);

private:
    void applyField(Platform::ManagedObject& object, const std::string& key, const Platform::CloudFieldValue* field,
        const IncomingRecord& incoming);
    void applyAsset(Platform::ManagedObject& object, const std::string& key, const QByteArray& bytes);
    void skip(const std::string& key, const char* what);
    std::set<std::string> pendingKeys(Platform::ManagedObject* metadata, const QString& uri);
    bool passesChecks(Platform::ManagedObject& object, bool isNew, const QString& name, const QString& type,
        const std::set<Platform::ManagedObject*>& insertedBefore, const std::optional<ObjectSnapshot>& snapshot);

    SyncStore& m_store;
    ChangeLog& m_changeLog;
    WaitingReferences& m_waiting;
    std::shared_ptr<UnsentKeys> m_unsentKeys;
    // Lists applied in the current batch with the position their record
    // gave: the store moves one that clashes as it saves, and that move is
    // ours to upload, so every machine ends with one order.
    std::vector<std::pair<Platform::ManagedObject*, qint64>> m_appliedOrders;
    // Content records the current record replaced, deleted once its object
    // passed its checks.
    std::vector<Platform::ManagedObject*> m_replacedContent;
    // The references of the current record whose target the store does not
    // hold, by key: written as waiting references once its object passed
    // its checks, so a skipped record leaves the old ones as they were.
    std::map<std::string, std::vector<QString>> m_unresolved;
};

} // namespace TolvanCore::Sync
