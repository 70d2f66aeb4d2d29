#include "SaveTransaction.h"

#include "ContextState.h"
#include "DeletionSnapshot.h"
#include "ObjectAccess.h"
#include "ObjectStorage.h"

#include <Platform/EntityDescription.h>
#include <Platform/ManagedObject.h>
#include <Platform/ObjectStoreError.h>

#include <chrono>

namespace Platform::detail {

namespace {

std::size_t slotOf(int slot)
{
    return static_cast<std::size_t>(slot);
}

Error validationError(std::string message)
{
    return objectStoreError(ObjectStoreErrorCode::Validation, std::move(message));
}

std::string joinKeys(const std::vector<std::string>& keys)
{
    std::string text;
    for (const std::string& key : keys)
        text += (text.empty() ? "" : ",") + key;
    return text;
}

} // namespace

Status SaveTransaction::write(SqliteDatabase& database)
{
    return writeTransaction(database);
}

void SaveTransaction::removeReleasedFiles()
{
    if (!m_state.core.external)
        return;
    for (const QString& hash : m_filesToRemove)
        m_state.core.external->remove(hash);
}

Status SaveTransaction::writeTransaction(SqliteDatabase& database)
{
    SqliteTransaction transaction(database);
    TOLVAN_TRY(transaction.begin());
    for (ManagedObject* object : m_set.deleted)
        m_deletedKeys[&object->entity().root()][object->objectID().key()] = true;
    TOLVAN_TRY(allocateKeys(database));
    for (ManagedObject* object : m_set.inserted) {
        TOLVAN_TRY(writeInsert(database, *object));
    }
    for (ManagedObject* object : m_set.updated) {
        TOLVAN_TRY(writeUpdate(database, *object));
    }
    for (ManagedObject* object : m_set.inserted) {
        TOLVAN_TRY(writeJoinChanges(database, *object));
    }
    for (ManagedObject* object : m_set.updated) {
        TOLVAN_TRY(writeJoinChanges(database, *object));
    }
    for (ManagedObject* object : m_set.deleted) {
        TOLVAN_TRY(writeDelete(database, *object));
    }
    TOLVAN_TRY(writeExternalCounts(database));
    TOLVAN_TRY(writeHistory(database));
    return transaction.commit();
}

Status SaveTransaction::allocateKeys(SqliteDatabase& database)
{
    // Keys come from a per-table high-water mark, so a deleted object's key
    // (and with it its URI) never names another object later.
    std::map<const EntityDescription*, std::vector<ManagedObject*>> byRoot;
    for (ManagedObject* object : m_set.inserted)
        byRoot[&object->entity().root()].push_back(object);
    for (auto& [root, objects] : byRoot) {
        const SqlValue rootName = SqlValue::fromText(QString::fromStdString(root->name()));
        auto read = database.cached("SELECT max FROM _primary_keys WHERE root = ?");
        TOLVAN_TRY(read);
        (*read)->bind(1, rootName);
        auto row = (*read)->step();
        TOLVAN_TRY(row);
        qint64 highest = *row ? (*read)->integer(0) : 0;
        if (!*row) {
            auto largest = database.cached("SELECT coalesce(max(_pk), 0) FROM " + quoted(root->name()));
            TOLVAN_TRY(largest);
            auto found = (*largest)->step();
            TOLVAN_TRY(found);
            highest = (*largest)->integer(0);
        }
        for (ManagedObject* object : objects)
            m_newKeys[object] = ++highest;
        auto write = database.cached(
            "INSERT INTO _primary_keys (root, max) VALUES (?, ?) ON CONFLICT(root) DO UPDATE SET max = excluded.max");
        TOLVAN_TRY(write);
        (*write)->bind(1, rootName);
        (*write)->bind(2, SqlValue::fromInteger(highest));
        TOLVAN_TRY((*write)->run());
    }
    return {};
}

qint64 SaveTransaction::permanentKey(const ManagedObject& object) const
{
    if (auto found = m_newKeys.find(const_cast<ManagedObject*>(&object)); found != m_newKeys.end())
        return found->second;
    return object.objectID().isTemporary() ? -1 : object.objectID().key();
}

SqlValue SaveTransaction::keyOf(ManagedObject* target) const
{
    if (!target || !ObjectAccess::isLive(*target) || target->isDeleted())
        return SqlValue::null();
    const qint64 key = permanentKey(*target);
    return key > 0 ? SqlValue::fromInteger(key) : SqlValue::null();
}

bool SaveTransaction::isBeingDeleted(const EntityDescription& root, qint64 key) const
{
    auto table = m_deletedKeys.find(&root);
    return table != m_deletedKeys.end() && table->second.contains(key);
}

Status SaveTransaction::writeInsert(SqliteDatabase& database, ManagedObject& object)
{
    const EntityDescription& entity = object.entity();
    ObjectStorage& storage = ObjectAccess::storage(object);
    std::string columns = "_pk, _entity";
    std::string values = "?, ?";
    std::vector<SqlValue> bindings { SqlValue::fromInteger(permanentKey(object)), SqlValue::fromInteger(entity.code()) };
    for (const AttributeDescription* attribute : entity.attributes()) {
        auto encoded = m_state.core.codec.encode(*attribute, storage.current[slotOf(attribute->slot)], m_writtenFiles);
        TOLVAN_TRY(encoded);
        if (attribute->allowsExternalStorage && encoded->type == SqlValue::Type::Text)
            ++m_externalDeltas[QString::fromUtf8(encoded->bytes)];
        columns += ", " + quoted(attribute->column);
        values += ", ?";
        bindings.push_back(std::move(*encoded));
    }
    for (const RelationshipDescription* relationship : entity.toOneRelationships()) {
        columns += ", " + quoted(relationship->column);
        values += ", ?";
        bindings.push_back(keyOf(storage.currentToOne[slotOf(relationship->slot)]));
    }
    auto statement = database.cached("INSERT INTO " + quoted(entity.tableName()) + " (" + columns + ") VALUES (" + values + ")");
    TOLVAN_TRY(statement);
    (*statement)->bindAll(bindings);
    return (*statement)->run();
}

Status SaveTransaction::dropExternalReference(SqliteDatabase& database, const EntityDescription& root, qint64 key, const std::string& column)
{
    auto statement = database.cached("SELECT " + quoted(column) + " FROM " + quoted(root.name()) + " WHERE _pk = ?");
    TOLVAN_TRY(statement);
    (*statement)->bind(1, SqlValue::fromInteger(key));
    auto row = (*statement)->step();
    TOLVAN_TRY(row);
    if (*row) {
        const SqlValue old = (*statement)->column(0);
        if (old.type == SqlValue::Type::Text)
            --m_externalDeltas[QString::fromUtf8(old.bytes)];
    }
    return {};
}

Status SaveTransaction::writeUpdate(SqliteDatabase& database, ManagedObject& object)
{
    const EntityDescription& entity = object.entity();
    ObjectStorage& storage = ObjectAccess::heldStorage(object);
    const qint64 key = object.objectID().key();
    // No row: another context deleted the object meanwhile; its deletion
    // stands, this save writes and counts nothing for it (no content file
    // that no row would ever release) and does not report it as updated.
    auto exists = database.cached("SELECT 1 FROM " + quoted(entity.root().name()) + " WHERE _pk = ?");
    TOLVAN_TRY(exists);
    (*exists)->bind(1, SqlValue::fromInteger(key));
    auto found = (*exists)->step();
    TOLVAN_TRY(found);
    if (!*found) {
        m_vanished.insert(&object);
        return {};
    }
    std::string assignments;
    std::vector<SqlValue> bindings;
    for (const AttributeDescription* attribute : entity.attributes()) {
        if (!storage.changedAttributes[slotOf(attribute->slot)])
            continue;
        if (attribute->allowsExternalStorage) {
            TOLVAN_TRY(dropExternalReference(database, entity.root(), key, attribute->column));
        }
        auto encoded = m_state.core.codec.encode(*attribute, storage.current[slotOf(attribute->slot)], m_writtenFiles);
        TOLVAN_TRY(encoded);
        if (attribute->allowsExternalStorage && encoded->type == SqlValue::Type::Text)
            ++m_externalDeltas[QString::fromUtf8(encoded->bytes)];
        assignments += (assignments.empty() ? "" : ", ") + quoted(attribute->column) + " = ?";
        bindings.push_back(std::move(*encoded));
    }
    for (const RelationshipDescription* relationship : entity.toOneRelationships()) {
        if (!storage.changedToOne[slotOf(relationship->slot)])
            continue;
        assignments += (assignments.empty() ? "" : ", ") + quoted(relationship->column) + " = ?";
        bindings.push_back(keyOf(storage.currentToOne[slotOf(relationship->slot)]));
    }
    if (assignments.empty())
        return {};
    bindings.push_back(SqlValue::fromInteger(key));
    auto statement = database.cached("UPDATE " + quoted(entity.tableName()) + " SET " + assignments + " WHERE _pk = ?");
    TOLVAN_TRY(statement);
    (*statement)->bindAll(bindings);
    return (*statement)->run();
}

Status SaveTransaction::writeJoinChanges(SqliteDatabase& database, ManagedObject& object)
{
    if (object.isDeleted())
        return {};
    ObjectStorage& storage = ObjectAccess::heldStorage(object);
    const SqlValue self = keyOf(&object);
    for (const RelationshipDescription* relationship : object.entity().toManyRelationships()) {
        if (!relationship->isManyToMany() || !relationship->isJoinOwner)
            continue;
        ToManyState& state = storage.toMany[slotOf(relationship->slot)];
        Status status;
        const std::string table = quoted(relationship->joinTable);
        state.added.forEach([&](ManagedObject* member) {
            const SqlValue other = keyOf(member);
            if (!status || other.isNull())
                return;
            auto statement = database.cached("INSERT OR IGNORE INTO " + table + " (a, b) VALUES (?, ?)");
            if (!statement) {
                status = statement.error();
                return;
            }
            (*statement)->bind(1, self);
            (*statement)->bind(2, other);
            status = (*statement)->run();
        });
        state.removed.forEach([&](ManagedObject* member) {
            const qint64 other = member->objectID().isTemporary() ? -1 : member->objectID().key();
            if (!status || other < 0)
                return;
            auto statement = database.cached("DELETE FROM " + table + " WHERE a = ? AND b = ?");
            if (!statement) {
                status = statement.error();
                return;
            }
            (*statement)->bind(1, self);
            (*statement)->bind(2, SqlValue::fromInteger(other));
            status = (*statement)->run();
        });
        TOLVAN_TRY(status);
    }
    return {};
}

Status SaveTransaction::takeSnapshot(SqliteDatabase& database, ManagedObject& object)
{
    auto wanted = m_state.deletionSnapshots.find(&object);
    std::shared_ptr<DeletionSnapshot> snapshot = wanted == m_state.deletionSnapshots.end() ? nullptr : wanted->second.lock();
    if (!snapshot)
        return {};
    const EntityDescription& entity = object.entity();
    const TableLayout& layout = m_state.core.schema.layout(entity.root());
    auto statement = database.cached("SELECT " + layout.selectList + " FROM " + quoted(entity.root().name()) + " t WHERE t._pk = ?");
    TOLVAN_TRY(statement);
    (*statement)->bind(1, SqlValue::fromInteger(object.objectID().key()));
    auto row = (*statement)->step();
    TOLVAN_TRY(row);
    if (!*row)
        return {};
    // Values the context read are its last ones; unread ones are the row's.
    // Content in an external file is kept by its hash, never read here.
    const ObjectStorage* loaded = ObjectAccess::loadedStorage(object);
    snapshot->values.assign(entity.attributes().size(), Value());
    snapshot->external.clear();
    snapshot->pins.clear();
    for (const AttributeDescription* attribute : entity.attributes()) {
        const std::size_t slot = slotOf(attribute->slot);
        const SqlValue column = (*statement)->column(layout.indexOfProperty.at(attribute));
        const bool changed = loaded && loaded->changedAttributes[slot];
        if (attribute->allowsExternalStorage && m_state.core.external && !changed && column.type == SqlValue::Type::Text) {
            const QString hash = QString::fromUtf8(column.bytes);
            snapshot->external.emplace_back(slot, hash);
            snapshot->pins.push_back(m_state.core.external->pin(hash));
            continue;
        }
        snapshot->values[slot] = loaded ? loaded->current[slot] : m_state.core.codec.decode(*attribute, column);
    }
    snapshot->isTaken = true;
    return {};
}

Status SaveTransaction::writeDelete(SqliteDatabase& database, ManagedObject& object)
{
    const EntityDescription& entity = object.entity();
    const EntityDescription& root = entity.root();
    const qint64 key = object.objectID().key();
    const SqlValue keyValue = SqlValue::fromInteger(key);
    TOLVAN_TRY(takeSnapshot(database, object));
    for (const AttributeDescription* attribute : entity.attributes()) {
        if (attribute->allowsExternalStorage) {
            TOLVAN_TRY(dropExternalReference(database, root, key, attribute->column));
        }
    }
    // What the store still relates to the row (added by other contexts after
    // this one applied the delete rules) is detached here and reported.
    for (const RelationshipDescription* relationship : entity.toManyRelationships()) {
        if (!relationship->isManyToMany())
            continue;
        const char* self = relationship->isJoinOwner ? "a" : "b";
        const char* other = relationship->isJoinOwner ? "b" : "a";
        const std::string table = quoted(relationship->joinTable);
        auto members = database.cached("SELECT j." + std::string(other) + ", d._entity FROM " + table + " j JOIN "
            + quoted(relationship->destinationEntity->tableName()) + " d ON d._pk = j." + other + " WHERE j." + self + " = ?");
        TOLVAN_TRY(members);
        (*members)->bind(1, keyValue);
        while (true) {
            auto row = (*members)->step();
            TOLVAN_TRY(row);
            if (!*row)
                break;
            const qint64 memberKey = (*members)->integer(0);
            const EntityDescription* memberEntity = m_state.model().entityWithCode(static_cast<int>((*members)->integer(1)));
            if (memberEntity && !isBeingDeleted(memberEntity->root(), memberKey))
                m_extraUpdates.push_back({ memberEntity, memberKey, relationship->inverseRelationship->name });
        }
        auto erase = database.cached("DELETE FROM " + table + " WHERE " + self + " = ?");
        TOLVAN_TRY(erase);
        (*erase)->bind(1, keyValue);
        TOLVAN_TRY((*erase)->run());
    }
    for (const EntityDescription* other : m_state.model().entities()) {
        for (const RelationshipDescription* relationship : other->toOneRelationships()) {
            if (relationship->entity != other || &relationship->destinationEntity->root() != &root)
                continue;
            const std::string table = quoted(other->tableName());
            auto referrers = database.cached("SELECT _pk, _entity FROM " + table + " WHERE " + quoted(relationship->column) + " = ?");
            TOLVAN_TRY(referrers);
            (*referrers)->bind(1, keyValue);
            std::vector<std::pair<qint64, const EntityDescription*>> found;
            while (true) {
                auto row = (*referrers)->step();
                TOLVAN_TRY(row);
                if (!*row)
                    break;
                const EntityDescription* referrer = m_state.model().entityWithCode(static_cast<int>((*referrers)->integer(1)));
                if (referrer && !isBeingDeleted(other->root(), (*referrers)->integer(0)))
                    found.emplace_back((*referrers)->integer(0), referrer);
            }
            if (found.empty())
                continue;
            if (relationship->inverseRelationship->deleteRule == DeleteRule::Deny && entity.isKindOf(*relationship->destinationEntity))
                return validationError(object.description().toStdString() + " cannot be deleted while its "
                    + relationship->inverseRelationship->name + " holds objects");
            auto clear = database.cached("UPDATE " + table + " SET " + quoted(relationship->column) + " = NULL WHERE _pk = ?");
            TOLVAN_TRY(clear);
            for (const auto& [referrerKey, referrer] : found) {
                (*clear)->bind(1, SqlValue::fromInteger(referrerKey));
                TOLVAN_TRY((*clear)->run());
                (*clear)->reset();
                m_extraUpdates.push_back({ referrer, referrerKey, relationship->name });
            }
        }
    }
    auto erase = database.cached("DELETE FROM " + quoted(root.name()) + " WHERE _pk = ?");
    TOLVAN_TRY(erase);
    (*erase)->bind(1, keyValue);
    return (*erase)->run();
}

Status SaveTransaction::writeExternalCounts(SqliteDatabase& database)
{
    for (const auto& [hash, delta] : m_externalDeltas) {
        if (delta == 0)
            continue;
        auto update = database.cached(
            "INSERT INTO _external (hash, refs) VALUES (?, ?) ON CONFLICT(hash) DO UPDATE SET refs = refs + excluded.refs");
        TOLVAN_TRY(update);
        (*update)->bind(1, SqlValue::fromText(hash));
        (*update)->bind(2, SqlValue::fromInteger(delta));
        TOLVAN_TRY((*update)->run());
        if (delta > 0)
            continue;
        auto read = database.cached("SELECT refs FROM _external WHERE hash = ?");
        TOLVAN_TRY(read);
        (*read)->bind(1, SqlValue::fromText(hash));
        auto row = (*read)->step();
        TOLVAN_TRY(row);
        if (*row && (*read)->integer(0) <= 0) {
            auto erase = database.cached("DELETE FROM _external WHERE hash = ?");
            TOLVAN_TRY(erase);
            (*erase)->bind(1, SqlValue::fromText(hash));
            TOLVAN_TRY((*erase)->run());
            m_filesToRemove.push_back(hash);
        }
    }
    return {};
}

Status SaveTransaction::writeHistory(SqliteDatabase& database)
{
    auto transaction = database.cached("INSERT INTO _history_transaction (timestamp, context) VALUES (?, ?)");
    TOLVAN_TRY(transaction);
    const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    (*transaction)->bind(1, SqlValue::fromInteger(now.time_since_epoch().count()));
    (*transaction)->bind(2, SqlValue::fromText(QString::fromStdString(m_state.name)));
    TOLVAN_TRY((*transaction)->run());
    auto idQuery = database.cached("SELECT last_insert_rowid()");
    TOLVAN_TRY(idQuery);
    auto idRow = (*idQuery)->step();
    TOLVAN_TRY(idRow);
    const qint64 transactionId = (*idQuery)->integer(0);
    const auto writeChange = [&](int code, qint64 key, int kind, const std::string& keys) -> Status {
        auto change = database.cached("INSERT INTO _history_change (transaction_id, entity, pk, kind, keys) VALUES (?, ?, ?, ?, ?)");
        TOLVAN_TRY(change);
        (*change)->bindAll({ SqlValue::fromInteger(transactionId), SqlValue::fromInteger(code), SqlValue::fromInteger(key),
            SqlValue::fromInteger(kind), SqlValue::fromText(QString::fromStdString(keys)) });
        return (*change)->run();
    };
    for (ManagedObject* object : m_set.inserted) {
        TOLVAN_TRY(writeChange(object->entity().code(), permanentKey(*object), 1, ""));
    }
    for (ManagedObject* object : m_set.updated) {
        if (m_vanished.contains(object))
            continue;
        TOLVAN_TRY(writeChange(object->entity().code(), object->objectID().key(), 2, joinKeys(object->changedKeys())));
    }
    for (const ExtraUpdate& extra : m_extraUpdates) {
        TOLVAN_TRY(writeChange(extra.entity->code(), extra.key, 2, extra.changedKey));
    }
    for (ManagedObject* object : m_set.deleted) {
        TOLVAN_TRY(writeChange(object->entity().code(), object->objectID().key(), 3, ""));
    }
    return {};
}

void SaveTransaction::cleanUpWrittenFiles(SqliteDatabase& database)
{
    if (!m_state.core.external)
        return;
    for (const QString& hash : m_writtenFiles) {
        auto read = database.cached("SELECT refs FROM _external WHERE hash = ?");
        if (!read)
            continue;
        (*read)->bind(1, SqlValue::fromText(hash));
        auto row = (*read)->step();
        if (row && !*row)
            m_state.core.external->remove(hash);
    }
}

} // namespace Platform::detail
