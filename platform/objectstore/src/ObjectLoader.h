#pragma once

#include "StoreConnection.h"
#include "StoreSchema.h"

#include <Platform/Result.h>

#include <unordered_map>
#include <vector>

namespace Platform {
class EntityDescription;
class ManagedObject;
struct RelationshipDescription;
} // namespace Platform

namespace Platform::detail {

class ContextState;
struct ObjectStorage;

// One row as a row query returned it: the columns of its table's layout.
struct StoredRow {
    qint64 key { 0 };
    int entityCode { 0 };
    std::vector<SqliteValue> columns;
};

// Reads rows and relationship members from the context's connection and
// turns them into object state: fulfils faults (a whole fetch batch at a
// time), loads to-many members on first access.
class ObjectLoader {
public:
    explicit ObjectLoader(ContextState& state)
        : m_state(state)
    {
    }

    // Gives the object its loaded state. A row that cannot be read leaves
    // the object with empty values (logged); the accessors cannot fail.
    void fulfill(ManagedObject& object);
    // Loads the members of a to-many relationship unless known already.
    void ensureLoaded(ManagedObject& object, const RelationshipDescription& relationship);
    // The object's state with its to-one keys, its attributes left unread
    // when it is a fault (what delete rules and relationship upkeep need).
    ObjectStorage& relationshipState(ManagedObject& object);

    Result<std::unordered_map<qint64, StoredRow>> loadRows(const EntityDescription& root, const std::vector<qint64>& keys);
    // The objects of stored rows of `fetched` (its sub-entities included) by
    // key, in the keys' order: those this context holds already as they
    // are (a fault among them loaded), the others made of their rows, all
    // read with one query. A row that is gone (deleted elsewhere, not yet
    // merged) gets an object of `fetched` that reads as empty; so does every
    // row when the store cannot be read (logged).
    std::vector<ManagedObject*> objectsForRows(const EntityDescription& fetched, const std::vector<qint64>& keys);
    StoredRow readRow(const SqliteRow& stored) const;
    // Fills the committed half of `storage` from a row (current untouched).
    void decodeCommitted(const EntityDescription& entity, const StoredRow& row, ObjectStorage& storage);
    void decodeCommittedToOne(const EntityDescription& entity, const StoredRow& row, ObjectStorage& storage);
    // New loaded state for a fault: committed and current are the row.
    void applyToFault(ManagedObject& object, const StoredRow& row);
    Result<std::vector<ManagedObject*>> storedMembers(const ManagedObject& object, const RelationshipDescription& relationship);
    // Whether the store relates `member` to `object`: one lookup of the join
    // table's key or of the member's row, never the whole relation.
    Result<bool> isStoredMember(const ManagedObject& object, const RelationshipDescription& relationship, const ManagedObject& member);
    // Whether `member` is in the relation now: the loaded members, else the
    // unsaved additions and removals, else the store.
    Result<bool> isMember(const ManagedObject& object, const RelationshipDescription& relationship, const ManagedObject& member);
    // Up to `limit` of the store's members, as keys of the destination's table.
    Result<std::vector<qint64>> someStoredMemberKeys(const ManagedObject& object, const RelationshipDescription& relationship,
        std::size_t limit);

private:
    ContextState& m_state;
};

} // namespace Platform::detail
