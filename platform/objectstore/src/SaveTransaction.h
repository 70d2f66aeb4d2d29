#pragma once

#include "StoreConnection.h"

#include <Platform/Result.h>

#include <QString>

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Platform {
class EntityDescription;
class ManagedObject;
} // namespace Platform

namespace Platform::detail {

class ContextState;

// What one save writes.
struct SaveSet {
    std::vector<ManagedObject*> inserted; // in insertion order
    std::vector<ManagedObject*> updated;
    std::vector<ManagedObject*> deleted;
};

// A row the store related to a deleted row without this context knowing
// (another context added it meanwhile); the save detaches and reports it.
struct ExtraUpdate {
    const EntityDescription* entity;
    qint64 key;
    std::string changedKey;
};

// The SQL half of a save: one BEGIN IMMEDIATE ... COMMIT with key
// allocation, inserts, updates of changed columns only, join-table changes,
// deletes, external-file reference counts and the history rows. It reads the
// objects and changes nothing in memory; the caller settles the context
// after a commit.
class SaveTransaction {
public:
    SaveTransaction(ContextState& state, const SaveSet& set)
        : m_state(state)
        , m_set(set)
    {
    }

    // Runs the whole transaction; on failure it is rolled back.
    Status write(SqliteConnection& database);
    // After a failure: removes the external files this save made.
    void cleanUpWrittenFiles(SqliteConnection& database);
    // After the commit: removes the external files no row refers to any more.
    void removeReleasedFiles();

    qint64 permanentKey(const ManagedObject& object) const;
    const std::vector<ExtraUpdate>& extraUpdates() const { return m_extraUpdates; }
    // Updated objects whose row another context had deleted.
    bool vanished(ManagedObject* object) const { return m_vanished.contains(object); }

private:
    Status writeTransaction(SqliteConnection& database);
    Status allocateKeys(SqliteConnection& database);
    Status writeInsert(SqliteConnection& database, ManagedObject& object);
    Status writeUpdate(SqliteConnection& database, ManagedObject& object);
    Status writeJoinChanges(SqliteConnection& database, ManagedObject& object);
    Status writeDelete(SqliteConnection& database, ManagedObject& object);
    Status writeExternalCounts(SqliteConnection& database);
    Status writeHistory(SqliteConnection& database);
    // Fills the undo snapshot of a deleted object, if an undo step wants one.
    Status takeSnapshot(SqliteConnection& database, ManagedObject& object);
    Status dropExternalReference(SqliteConnection& database, const EntityDescription& root, qint64 key, const std::string& column);
    SqliteValue keyOf(ManagedObject* target) const;
    bool isBeingDeleted(const EntityDescription& root, qint64 key) const;

    ContextState& m_state;
    const SaveSet& m_set;
    std::unordered_map<ManagedObject*, qint64> m_newKeys;
    std::vector<QString> m_writtenFiles;
    std::map<QString, int> m_externalDeltas;
    std::vector<QString> m_filesToRemove;
    std::vector<ExtraUpdate> m_extraUpdates;
    std::unordered_set<ManagedObject*> m_vanished;
    std::unordered_map<const EntityDescription*, std::unordered_map<qint64, bool>> m_deletedKeys;
};

} // namespace Platform::detail
