/*
 * Turns SQLite rows into object state. Row loading goes from loadRows, which returns raw columns
 * by key, through the decode methods, which fill the committed half of a storage, to applyToFault,
 * which installs it on the object. To-many members take a separate path: ensureLoaded merges the
 * stored members with unsaved additions and removals, while isMember can answer for one member
 * without loading the rest. Queries run under the connection's mutex. The query methods return
 * their errors; fulfill, ensureLoaded, objectsForRows and relationshipState log them and carry on
 * with empty state.
 */
#include "ObjectLoader.h"

#include "ContextState.h"
#include "ObjectStorage.h"
#include "StoreLog.h"

#include <Platform/EntityDescription.h>
#include <Platform/ManagedObject.h>

namespace Platform::detail {

namespace {

// Bounds the parameters of one statement, which SQLite limits. Full batches also share the same
// SQL text, so they can reuse one cached statement.
constexpr std::size_t kKeysPerQuery = 500;

std::string placeholders(std::size_t count)
{
    std::string text;
    for (std::size_t index = 0; index < count; ++index)
        text += index == 0 ? "?" : ",?";
    return text;
}

} // namespace

// The select list must start with the key and the entity code. Both are also kept in the columns,
// so a layout's column index applies to the row without an offset.
StoredRow ObjectLoader::readRow(const SqliteRow& stored) const
{
    StoredRow row;
    row.key = stored.integer(0);
    row.entityCode = static_cast<int>(stored.integer(1));
    const int count = stored.columnCount();
    row.columns.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index)
        row.columns.push_back(stored.value(index));
    return row;
}

// Keys without a row are simply missing from the map, so callers must check for each one. An error
// in one batch discards the rows of earlier batches. No keys means no query.
Result<std::unordered_map<qint64, StoredRow>> ObjectLoader::loadRows(const EntityDescription& root, const std::vector<qint64>& keys)
{
    const TableLayout& layout = m_state.core.schema.layout(root);
    std::unordered_map<qint64, StoredRow> rows;
    SqliteConnection& database = *m_state.connection;
    std::lock_guard lock(database.mutex());
    for (std::size_t first = 0; first < keys.size(); first += kKeysPerQuery) {
        // With 1200 keys the batches hold 500, 500 and 200; in the last one first is 1000, so
        // parameter 1 takes keys[1000].
        const std::size_t count = std::min(kKeysPerQuery, keys.size() - first);
        auto statement = database.cached("SELECT " + layout.selectList + " FROM " + quoted(root.name())
            + " t WHERE t._pk IN (" + placeholders(count) + ")");
        TOLVAN_TRY(statement);
        for (std::size_t index = 0; index < count; ++index)
            (*statement)->bind(static_cast<int>(index + 1), SqliteValue::fromInteger(keys[first + index]));
        auto status = forEachRow(**statement, [&](const SqliteRow& stored) {
            StoredRow row = readRow(stored);
            rows.emplace(row.key, std::move(row));
        });
        TOLVAN_TRY(status);
    }
    return rows;
}

// Works in two passes: the first collects the keys whose objects hold no state, the second fills
// the result after one loadRows call for all of them.
std::vector<ManagedObject*> ObjectLoader::objectsForRows(const EntityDescription& fetched, const std::vector<qint64>& keys)
{
    const EntityDescription& root = fetched.root();
    std::vector<ManagedObject*> objects(keys.size(), nullptr);
    std::vector<qint64> unread;
    for (std::size_t index = 0; index < keys.size(); ++index) {
        // The row's own entity is not known yet. Ids compare by root, so an id made with the root
        // also matches one made with a sub-entity.
        ManagedObject* object = m_state.registered(ObjectID::permanent(root, keys[index], m_state.storeTag()));
        objects[index] = object;
        if (!object || !object->m_storage)
            unread.push_back(keys[index]);
    }
    if (unread.empty())
        return objects;
    auto rows = loadRows(root, unread);
    if (!rows)
        storeLog().write(LogType::Error, "cannot load " + std::to_string(unread.size()) + " rows of " + fetched.name() + ": "
                + rows.error().message);
    for (std::size_t index = 0; index < keys.size(); ++index) {
        ManagedObject*& object = objects[index];
        // Loaded, or holding relationship changes of its own: as it is.
        if (object && object->m_storage)
            continue;
        const StoredRow* row = nullptr;
        const EntityDescription* entity = &fetched;
        if (rows) {
            if (auto found = rows->find(keys[index]); found != rows->end()) {
                // A root's table holds rows of several entities. If Dog is a sub-entity of Animal,
                // a fetch of Animal makes a Dog from a Dog row, while a row of an unrelated entity
                // counts as missing.
                const EntityDescription* stored = m_state.model().entityWithCode(found->second.entityCode);
                if (stored && stored->isKindOf(fetched)) {
                    row = &found->second;
                    entity = stored;
                }
            }
        }
        if (!object)
            object = m_state.objectFor(*entity, keys[index]);
        // Without a row the object is left without state, so a later fulfill looks for the row
        // again.
        if (row)
            applyToFault(*object, *row);
    }
    return objects;
}

// The row was selected by the root's layout but is indexed by the entity's, so both must give a
// property the same column. The storage must already have its slots.
void ObjectLoader::decodeCommitted(const EntityDescription& entity, const StoredRow& row, ObjectStorage& storage)
{
    const TableLayout& layout = m_state.core.schema.layout(entity);
    for (const AttributeDescription* attribute : entity.attributes()) {
        const int column = layout.indexOfProperty.at(attribute);
        storage.committed[static_cast<std::size_t>(attribute->slot)]
            = m_state.core.codec.decode(*attribute, row.columns[static_cast<std::size_t>(column)]);
    }
    decodeCommittedToOne(entity, row, storage);
}

// Separate from the attributes so that relationshipState can fill the relationships alone. The
// targets' rows are not queried here.
void ObjectLoader::decodeCommittedToOne(const EntityDescription& entity, const StoredRow& row, ObjectStorage& storage)
{
    const TableLayout& layout = m_state.core.schema.layout(entity);
    const ManagedObjectModel& model = m_state.model();
    for (const RelationshipDescription* relationship : entity.toOneRelationships()) {
        const SqliteValue& key = row.columns[static_cast<std::size_t>(layout.indexOfProperty.at(relationship))];
        ManagedObject* target = nullptr;
        // Any other type, such as NULL, means no target.
        if (key.type == SqliteValue::Type::Integer) {
            const EntityDescription* destination = relationship->destinationEntity;
            // With a code column the target's actual entity comes from the row; otherwise the
            // relationship's declared destination is used.
            if (auto code = layout.indexOfEntityCode.find(relationship); code != layout.indexOfEntityCode.end()) {
                const SqliteValue& entityCode = row.columns[static_cast<std::size_t>(code->second)];
                // A key whose row is gone reads as no object.
                destination = entityCode.type == SqliteValue::Type::Integer
                    ? model.entityWithCode(static_cast<int>(entityCode.integer))
                    : nullptr;
            }
            // An unknown code, or one outside the declared destination, gives a null target
            // instead of an object of the wrong entity.
            if (destination && destination->isKindOf(*relationship->destinationEntity))
                target = m_state.objectFor(*destination, key.integer);
        }
        storage.committedToOne[static_cast<std::size_t>(relationship->slot)] = target;
    }
}

// Replaces the whole storage, so it must only be called on an object that has none: unsaved
// relationship changes would be lost. Both callers check this first.
void ObjectLoader::applyToFault(ManagedObject& object, const StoredRow& row)
{
    auto storage = m_state.makeStorage(object.entity());
    decodeCommitted(object.entity(), row, *storage);
    storage->current = storage->committed;
    storage->currentToOne = storage->committedToOne;
    object.m_storage = std::move(storage);
    object.m_batch.reset();
}

// Loads the object together with the faults of its batch, so that reading one object of a fetch
// saves a query for each of the others. Objects whose relationships are already known get only
// their attributes.
void ObjectLoader::fulfill(ManagedObject& object)
{
    if (object.m_storage && object.m_storage->attributesLoaded)
        return;
    using Lifecycle = ObjectLifecycle;
    const EntityDescription& root = object.entity().root();
    // The batch is copied because the loop below resets each candidate's m_batch, which may
    // release the batch itself.
    std::vector<ManagedObject*> objects { &object };
    if (object.m_batch) {
        for (ManagedObject* other : object.m_batch->objects) {
            // Only persistent faults under the same root qualify, since a single query reads a
            // single table.
            if (other != &object && other->isFault() && other->m_lifecycle == Lifecycle::Persistent
                && &other->entity().root() == &root)
                objects.push_back(other);
        }
    }
    std::vector<qint64> keys;
    for (ManagedObject* candidate : objects)
        keys.push_back(candidate->m_id.key());
    // A temporary object has no row yet. Its map stays empty without counting as an error, and it
    // ends up with empty values below.
    Result<std::unordered_map<qint64, StoredRow>> rows = std::unordered_map<qint64, StoredRow>();
    if (!object.m_id.isTemporary())
        rows = loadRows(root, keys);
    if (!rows)
        storeLog().write(LogType::Error, "cannot load " + object.description().toStdString() + ": " + rows.error().message);
    for (ManagedObject* candidate : objects) {
        const StoredRow* row = nullptr;
        if (rows) {
            if (auto found = rows->find(candidate->m_id.key()); found != rows->end()) {
                const EntityDescription* rowEntity = m_state.model().entityWithCode(found->second.entityCode);
                // The row must fit the entity the object was made with, or its columns would be
                // decoded into the wrong slots.
                if (rowEntity && rowEntity->isKindOf(candidate->entity()))
                    row = &found->second;
            }
        }
        if (row && candidate->m_storage) {
            // Its relationships are known (and may have changed): only the
            // attribute values are new.
            ObjectStorage& storage = *candidate->m_storage;
            const TableLayout& layout = m_state.core.schema.layout(candidate->entity());
            for (const AttributeDescription* attribute : candidate->entity().attributes()) {
                const auto slot = static_cast<std::size_t>(attribute->slot);
                storage.committed[slot] = m_state.core.codec.decode(
                    *attribute, row->columns[static_cast<std::size_t>(layout.indexOfProperty.at(attribute))]);
                storage.current[slot] = storage.committed[slot];
            }
            storage.attributesLoaded = true;
            candidate->m_batch.reset();
            continue;
        }
        if (row) {
            applyToFault(*candidate, *row);
            continue;
        }
        // No row: deleted elsewhere and not yet merged. The object reads as
        // empty rather than failing every accessor.
        if (rows && candidate == &object)
            storeLog().write(LogType::Error, "no stored row for " + candidate->description().toStdString());
        if (!candidate->m_storage)
            candidate->m_storage = m_state.makeStorage(candidate->entity());
        // Only the current attribute values are emptied; relationship state already held by the
        // object stays. Setting the flag keeps later calls from querying again.
        std::fill(candidate->m_storage->current.begin(), candidate->m_storage->current.end(), Value());
        candidate->m_storage->attributesLoaded = true;
        candidate->m_batch.reset();
    }
}

// Gives the members as stored, ignoring unsaved changes. Objects are made only after all rows have
// been read, so none is created while the statement is being stepped.
Result<std::vector<ManagedObject*>> ObjectLoader::storedMembers(const ManagedObject& object, const RelationshipDescription& relationship)
{
    std::vector<ManagedObject*> members;
    if (object.m_id.isTemporary())
        return members;
    const RelationshipDescription& inverse = *relationship.inverseRelationship;
    const EntityDescription& destinationRoot = relationship.destinationEntity->root();
    std::string sql;
    if (relationship.isManyToMany()) {
        // Column a of the join table holds the key of the side that owns the join, b that of the
        // other side. From the owner the query is WHERE j.a = ? with d._pk = j.b; from the other
        // side the two swap.
        const char* self = relationship.isJoinOwner ? "a" : "b";
        const char* other = relationship.isJoinOwner ? "b" : "a";
        // Joining the destination's table supplies each member's entity code and drops join rows
        // whose member row is gone.
        sql = std::string("SELECT d._pk, d._entity FROM ") + quoted(relationship.joinTable) + " j JOIN "
            + quoted(destinationRoot.name()) + " d ON d._pk = j." + other + " WHERE j." + self + " = ?";
    } else {
        sql = "SELECT d._pk, d._entity FROM " + quoted(destinationRoot.name()) + " d WHERE d." + quoted(inverse.column) + " = ?";
    }
    SqliteConnection& database = *m_state.connection;
    std::lock_guard lock(database.mutex());
    auto statement = database.cached(sql);
    TOLVAN_TRY(statement);
    (*statement)->bind(1, SqliteValue::fromInteger(object.m_id.key()));
    std::vector<std::pair<qint64, int>> found;
    auto status = forEachRow(**statement,
        [&](const SqliteRow& row) { found.emplace_back(row.integer(0), static_cast<int>(row.integer(1))); });
    TOLVAN_TRY(status);
    for (const auto& [key, code] : found) {
        const EntityDescription* entity = m_state.model().entityWithCode(code);
        if (entity && entity->isKindOf(*relationship.destinationEntity))
            members.push_back(m_state.objectFor(*entity, key));
    }
    return members;
}

// Lets relationship work go on without decoding attributes. State already present is returned as
// it is, so unsaved changes survive.
ObjectStorage& ObjectLoader::relationshipState(ManagedObject& object)
{
    if (object.m_storage)
        return *object.m_storage;
    if (!object.isLive()) {
        // An object that is no longer live gets a released storage and causes no query.
        object.m_storage = m_state.makeReleasedStorage(object.entity());
        return *object.m_storage;
    }
    auto storage = m_state.makeStorage(object.entity());
    std::fill(storage->current.begin(), storage->current.end(), Value());
    // The empty values are placeholders: with the flag off, fulfill still reads the attributes.
    // The batch is kept for that call too.
    storage->attributesLoaded = false;
    if (!object.m_id.isTemporary()) {
        auto rows = loadRows(object.entity().root(), { object.m_id.key() });
        if (!rows) {
            // Known as having no relations; reading its values tries the row again.
            storeLog().write(LogType::Error, "cannot load " + object.description().toStdString() + ": " + rows.error().message);
        } else if (auto found = rows->find(object.m_id.key()); found != rows->end()) {
            // The committed and current targets start out equal. If the row is gone, both keep
            // what makeStorage gave them.
            decodeCommittedToOne(object.entity(), found->second, *storage);
            storage->currentToOne = storage->committedToOne;
        }
    }
    object.m_storage = std::move(storage);
    return *object.m_storage;
}

namespace {

// Where a to-many relation's members are stored: the join table of a
// many-to-many relation, else the members' own rows by their inverse key.
// Names come from the model, never from outside input.
struct MemberRows {
    // Already quoted, as the names go straight into SQL text.
    std::string table;
    // Column that holds the key of the object owning the relation.
    std::string owner;
    // Column that holds the member's key.
    std::string member;
};

MemberRows memberRowsOf(const RelationshipDescription& relationship)
{
    if (relationship.isManyToMany())
        return { quoted(relationship.joinTable), relationship.isJoinOwner ? "a" : "b", relationship.isJoinOwner ? "b" : "a" };
    return { quoted(relationship.destinationEntity->root().name()), quoted(relationship.inverseRelationship->column), "_pk" };
}

} // namespace

// An object or member with a temporary id cannot be in the store, so the answer is false without a
// query. Otherwise the mere presence of a row decides.
Result<bool> ObjectLoader::isStoredMember(const ManagedObject& object, const RelationshipDescription& relationship,
    const ManagedObject& member)
{
    if (object.m_id.isTemporary() || member.m_id.isTemporary())
        return false;
    const MemberRows rows = memberRowsOf(relationship);
    const std::string sql = "SELECT 1 FROM " + rows.table + " WHERE " + rows.owner + " = ? AND " + rows.member + " = ?";
    SqliteConnection& database = *m_state.connection;
    std::lock_guard lock(database.mutex());
    auto statement = database.cached(sql);
    TOLVAN_TRY(statement);
    (*statement)->bind(1, SqliteValue::fromInteger(object.m_id.key()));
    (*statement)->bind(2, SqliteValue::fromInteger(member.m_id.key()));
    auto row = firstRow(**statement, [](const SqliteRow&) { return true; });
    TOLVAN_TRY(row);
    return row->has_value();
}

// Checks the unsaved sets before the store, because the store does not know them yet: a stored
// member that was removed but not saved must give false.
Result<bool> ObjectLoader::isMember(const ManagedObject& object, const RelationshipDescription& relationship,
    const ManagedObject& member)
{
    if (!object.m_storage)
        relationshipState(const_cast<ManagedObject&>(object));
    const ToManyState& state = object.m_storage->toMany[static_cast<std::size_t>(relationship.slot)];
    if (state.loaded)
        return state.current.contains(&member);
    if (state.added.contains(&member))
        return true;
    if (state.removed.contains(&member))
        return false;
    return isStoredMember(object, relationship, member);
}

// Reads stored keys only, without unsaved changes or a check of each member's entity. There is no
// ORDER BY, so callers must not rely on which keys a small limit returns.
Result<std::vector<qint64>> ObjectLoader::someStoredMemberKeys(const ManagedObject& object,
    const RelationshipDescription& relationship, std::size_t limit)
{
    std::vector<qint64> keys;
    if (object.m_id.isTemporary() || limit == 0)
        return keys;
    const MemberRows rows = memberRowsOf(relationship);
    const std::string sql = "SELECT " + rows.member + " FROM " + rows.table + " WHERE " + rows.owner + " = ? LIMIT ?";
    SqliteConnection& database = *m_state.connection;
    std::lock_guard lock(database.mutex());
    auto statement = database.cached(sql);
    TOLVAN_TRY(statement);
    (*statement)->bind(1, SqliteValue::fromInteger(object.m_id.key()));
    (*statement)->bind(2, SqliteValue::fromInteger(static_cast<qint64>(limit)));
    TOLVAN_TRY(forEachRow(**statement, [&](const SqliteRow& row) { keys.push_back(row.integer(0)); }));
    return keys;
}

// Merges the store with the unsaved changes. With A and B stored, B removed and C added, committed
// becomes A and B, and current becomes A and C.
void ObjectLoader::ensureLoaded(ManagedObject& object, const RelationshipDescription& relationship)
{
    // Must come first: a fault has no storage, and so no to-many state to fill.
    ObjectStorage& storage = relationshipState(object);
    ToManyState& state = storage.toMany[static_cast<std::size_t>(relationship.slot)];
    if (state.loaded)
        return;
    auto members = storedMembers(object, relationship);
    if (!members) {
        storeLog().write(LogType::Error, "cannot load " + relationship.name + " of " + object.description().toStdString()
                + ": " + members.error().message);
        // A failed read counts as no stored members. The relation is still marked as loaded, so it
        // is not queried again, and unsaved additions still appear.
        members = std::vector<ManagedObject*>();
    }
    state.loaded = true;
    state.committed.clear();
    state.current.clear();
    for (ManagedObject* member : *members) {
        state.committed.insert(member);
        if (!state.removed.contains(member))
            state.current.insert(member);
    }
    state.added.forEach([&](ManagedObject* member) { state.current.insert(member); });
}

} // namespace Platform::detail
