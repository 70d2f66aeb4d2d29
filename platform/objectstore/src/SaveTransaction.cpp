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

Status SaveTransaction::write(SqliteConnection& database)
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

Status SaveTransaction::writeTransaction(SqliteConnection& database)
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

Status SaveTransaction::allocateKeys(SqliteConnection& database)
{
    // Keys come from a per-table high-water mark, so a deleted object's key
    // (and with it its URI) never names another object later.
    std::map<const EntityDescription*, std::vector<ManagedObject*>> byRoot;
    for (ManagedObject* object : m_set.inserted)
        byRoot[&object->entity().root()].push_back(object);
    for (auto& [root, objects] : byRoot) {
        const SqliteValue rootName = SqliteValue::fromText(QString::fromStdString(root->name()));
        auto read = database.cached("SELECT max FROM _primary_keys WHERE root = ?");
        TOLVAN_TRY(read);
        (*read)->bind(1, rootName);
        auto recorded = firstRow(**read, [](const SqliteRow& row) { return row.integer(0); });
        TOLVAN_TRY(recorded);
        qint64 highest = recorded->value_or(0);
        if (!*recorded) {
            auto largest = database.cached("SELECT coalesce(max(_pk), 0) FROM " + quoted(root->name()));
            TOLVAN_TRY(largest);
            auto found = singleValue<qint64>(**largest);
            TOLVAN_TRY(found);
            highest = found->value_or(0);
        }
        for (ManagedObject* object : objects)
            m_newKeys[object] = ++highest;
        auto write = database.cached(
            "INSERT INTO _primary_keys (root, max) VALUES (?, ?) ON CONFLICT(root) DO UPDATE SET max = excluded.max");
        TOLVAN_TRY(write);
        (*write)->bind(1, rootName);
        (*write)->bind(2, SqliteValue::fromInteger(highest));
        TOLVAN_TRY(stepUntilDone(**write));
    }
    return {};
}

qint64 SaveTransaction::permanentKey(const ManagedObject& object) const
{
    if (auto found = m_newKeys.find(const_cast<ManagedObject*>(&object)); found != m_newKeys.end())
        return found->second;
    return object.objectID().isTemporary() ? -1 : object.objectID().key();
}

SqliteValue SaveTransaction::keyOf(ManagedObject* target) const
{
    if (!target || !ObjectAccess::isLive(*target) || target->isDeleted())
        return SqliteValue::null();
    const qint64 key = permanentKey(*target);
    return key > 0 ? SqliteValue::fromInteger(key) : SqliteValue::null();
}

bool SaveTransaction::isBeingDeleted(const EntityDescription& root, qint64 key) const
{
    auto table = m_deletedKeys.find(&root);
    return table != m_deletedKeys.end() && table->second.contains(key);
}

Status SaveTransaction::writeInsert(SqliteConnection& database, ManagedObject& object)
{
    const EntityDescription& entity = object.entity();
    ObjectStorage& storage = ObjectAccess::storage(object);
    std::string columns = "_pk, _entity";
    std::string values = "?, ?";
    std::vector<SqliteValue> bindings { SqliteValue::fromInteger(permanentKey(object)), SqliteValue::fromInteger(entity.code()) };
    for (const AttributeDescription* attribute : entity.attributes()) {
        auto encoded = m_state.core.codec.encode(*attribute, storage.current[slotOf(attribute->slot)], m_writtenFiles);
        TOLVAN_TRY(encoded);
        if (attribute->allowsExternalStorage && encoded->type == SqliteValue::Type::Text)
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
    return stepUntilDone(**statement);
}

Status SaveTransaction::dropExternalReference(SqliteConnection& database, const EntityDescription& root, qint64 key, const std::string& column)
{
    auto statement = database.cached("SELECT " + quoted(column) + " FROM " + quoted(root.name()) + " WHERE _pk = ?");
    TOLVAN_TRY(statement);
    (*statement)->bind(1, SqliteValue::fromInteger(key));
    auto old = singleValue<SqliteValue>(**statement);
    TOLVAN_TRY(old);
    if (*old && (*old)->type == SqliteValue::Type::Text)
        --m_externalDeltas[(*old)->text()];
    return {};
}

Status SaveTransaction::writeUpdate(SqliteConnection& database, ManagedObject& object)
{
    const EntityDescription& entity = object.entity();
    ObjectStorage& storage = ObjectAccess::heldStorage(object);
    const qint64 key = object.objectID().key();
    // No row: another context deleted the object meanwhile; its deletion
    // stands, this save writes and counts nothing for it (no content file
    // that no row would ever release) and does not report it as updated.
    auto exists = database.cached("SELECT 1 FROM " + quoted(entity.root().name()) + " WHERE _pk = ?");
    TOLVAN_TRY(exists);
    (*exists)->bind(1, SqliteValue::fromInteger(key));
    auto found = firstRow(**exists, [](const SqliteRow&) { return true; });
    TOLVAN_TRY(found);
    if (!*found) {
        m_vanished.insert(&object);
        return {};
    }
    std::string assignments;
    std::vector<SqliteValue> bindings;
    for (const AttributeDescription* attribute : entity.attributes()) {
        if (!storage.changedAttributes[slotOf(attribute->slot)])
            continue;
        if (attribute->allowsExternalStorage) {
            TOLVAN_TRY(dropExternalReference(database, entity.root(), key, attribute->column));
        }
        auto encoded = m_state.core.codec.encode(*attribute, storage.current[slotOf(attribute->slot)], m_writtenFiles);
        TOLVAN_TRY(encoded);
        if (attribute->allowsExternalStorage && encoded->type == SqliteValue::Type::Text)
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
    bindings.push_back(SqliteValue::fromInteger(key));
    auto statement = database.cached("UPDATE " + quoted(entity.tableName()) + " SET " + assignments + " WHERE _pk = ?");
    TOLVAN_TRY(statement);
    (*statement)->bindAll(bindings);
    return stepUntilDone(**statement);
}

Status SaveTransaction::writeJoinChanges(SqliteConnection& database, ManagedObject& object)
{
    if (object.isDeleted())
        return {};
    ObjectStorage& storage = ObjectAccess::heldStorage(object);
    const SqliteValue self = keyOf(&object);
    for (const RelationshipDescription* relationship : object.entity().toManyRelationships()) {
        if (!relationship->isManyToMany() || !relationship->isJoinOwner)
            continue;
        ToManyState& state = storage.toMany[slotOf(relationship->slot)];
        Status status;
        const std::string table = quoted(relationship->joinTable);
        state.added.forEach([&](ManagedObject* member) {
            const SqliteValue other = keyOf(member);
            if (!status || other.isNull())
                return;
            auto statement = database.cached("INSERT OR IGNORE INTO " + table + " (a, b) VALUES (?, ?)");
            if (!statement) {
                status = statement.error();
                return;
            }
            (*statement)->bind(1, self);
            (*statement)->bind(2, other);
            status = stepUntilDone(**statement);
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
            (*statement)->bind(2, SqliteValue::fromInteger(other));
            status = stepUntilDone(**statement);
        });
        TOLVAN_TRY(status);
    }
    return {};
}

Status SaveTransaction::takeSnapshot(SqliteConnection& database, ManagedObject& object)
{
    auto wanted = m_state.deletionSnapshots.find(&object);
    std::shared_ptr<DeletionSnapshot> snapshot = wanted == m_state.deletionSnapshots.end() ? nullptr : wanted->second.lock();
    if (!snapshot)
        return {};
    const EntityDescription& entity = object.entity();
    const TableLayout& layout = m_state.core.schema.layout(entity.root());
    auto statement = database.cached("SELECT " + layout.selectList + " FROM " + quoted(entity.root().name()) + " t WHERE t._pk = ?");
    TOLVAN_TRY(statement);
    (*statement)->bind(1, SqliteValue::fromInteger(object.objectID().key()));
    auto stored = firstRow(**statement, [](const SqliteRow& row) {
        std::vector<SqliteValue> columns;
        for (int index = 0; index < row.columnCount(); ++index)
            columns.push_back(row.value(index));
        return columns;
    });
    TOLVAN_TRY(stored);
    if (!*stored)
        return {};
    // Values the context read are its last ones; unread ones are the row's.
    // Content in an external file is kept by its hash, never read here.
    const ObjectStorage* loaded = ObjectAccess::loadedStorage(object);
    snapshot->values.assign(entity.attributes().size(), Value());
    snapshot->external.clear();
    snapshot->pins.clear();
    for (const AttributeDescription* attribute : entity.attributes()) {
        const std::size_t slot = slotOf(attribute->slot);
        const SqliteValue& column = (**stored)[static_cast<std::size_t>(layout.indexOfProperty.at(attribute))];
        const bool changed = loaded && loaded->changedAttributes[slot];
        if (attribute->allowsExternalStorage && m_state.core.external && !changed && column.type == SqliteValue::Type::Text) {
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

Status SaveTransaction::writeDelete(SqliteConnection& database, ManagedObject& object)
{
    const EntityDescription& entity = object.entity();
    const EntityDescription& root = entity.root();
    const qint64 key = object.objectID().key();
    const SqliteValue keyValue = SqliteValue::fromInteger(key);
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
        auto walked = forEachRow(**members, [&](const SqliteRow& row) {
            const qint64 memberKey = row.integer(0);
            const EntityDescription* memberEntity = m_state.model().entityWithCode(static_cast<int>(row.integer(1)));
            if (memberEntity && !isBeingDeleted(memberEntity->root(), memberKey))
                m_extraUpdates.push_back({ memberEntity, memberKey, relationship->inverseRelationship->name });
        });
        if (!walked)
            return walked;
        auto erase = database.cached("DELETE FROM " + table + " WHERE " + self + " = ?");
        TOLVAN_TRY(erase);
        (*erase)->bind(1, keyValue);
        TOLVAN_TRY(stepUntilDone(**erase));
    }
    for (const EntityDescription* other : m_state.model().entities()) {
        for (const RelationshipDescription* relationship : other->toOneRelationships()) {
            if (relationship->entity != other || &relationship->destinationEntity->root() != &root)
                continue;
            const std::string table = quoted(other->tableName());
            // A one-to-one link's referrer is the row the deleted row's own
            // column names (saves write both sides together): its key is
            // looked up, where a to-many side's members are found by their
            // indexed column.
            const RelationshipDescription* inverse = relationship->inverseRelationship;
            const std::string where = inverse && !inverse->isToMany
                ? "_pk = (SELECT " + quoted(inverse->column) + " FROM " + quoted(root.name()) + " WHERE _pk = ?1) AND "
                    + quoted(relationship->column) + " = ?1"
                : quoted(relationship->column) + " = ?1";
            auto referrers = database.cached("SELECT _pk, _entity FROM " + table + " WHERE " + where);
            TOLVAN_TRY(referrers);
            (*referrers)->bind(1, keyValue);
            std::vector<std::pair<qint64, const EntityDescription*>> found;
            auto walked = forEachRow(**referrers, [&](const SqliteRow& row) {
                const EntityDescription* referrer = m_state.model().entityWithCode(static_cast<int>(row.integer(1)));
                if (referrer && !isBeingDeleted(other->root(), row.integer(0)))
                    found.emplace_back(row.integer(0), referrer);
            });
            if (!walked)
                return walked;
            if (found.empty())
                continue;
            if (relationship->inverseRelationship->deleteRule == DeleteRule::Deny && entity.isKindOf(*relationship->destinationEntity))
                return validationError(object.description().toStdString() + " cannot be deleted while its "
                    + relationship->inverseRelationship->name + " holds objects");
            auto clear = database.cached("UPDATE " + table + " SET " + quoted(relationship->column) + " = NULL WHERE _pk = ?");
            TOLVAN_TRY(clear);
            for (const auto& [referrerKey, referrer] : found) {
                (*clear)->bind(1, SqliteValue::fromInteger(referrerKey));
                TOLVAN_TRY(stepUntilDone(**clear));
                m_extraUpdates.push_back({ referrer, referrerKey, relationship->name });
            }
        }
    }
    auto erase = database.cached("DELETE FROM " + quoted(root.name()) + " WHERE _pk = ?");
    TOLVAN_TRY(erase);
    (*erase)->bind(1, keyValue);
    return stepUntilDone(**erase);
}

Status SaveTransaction::writeExternalCounts(SqliteConnection& database)
{
    for (const auto& [hash, delta] : m_externalDeltas) {
        if (delta == 0)
            continue;
        auto update = database.cached(
            "INSERT INTO _external (hash, refs) VALUES (?, ?) ON CONFLICT(hash) DO UPDATE SET refs = refs + excluded.refs");
        TOLVAN_TRY(update);
        (*update)->bind(1, SqliteValue::fromText(hash));
        (*update)->bind(2, SqliteValue::fromInteger(delta));
        TOLVAN_TRY(stepUntilDone(**update));
        if (delta > 0)
            continue;
        auto read = database.cached("SELECT refs FROM _external WHERE hash = ?");
        TOLVAN_TRY(read);
        (*read)->bind(1, SqliteValue::fromText(hash));
        auto refs = singleValue<qint64>(**read);
        TOLVAN_TRY(refs);
        if (*refs && **refs <= 0) {
            auto erase = database.cached("DELETE FROM _external WHERE hash = ?");
            TOLVAN_TRY(erase);
            (*erase)->bind(1, SqliteValue::fromText(hash));
            TOLVAN_TRY(stepUntilDone(**erase));
            m_filesToRemove.push_back(hash);
        }
    }
    return {};
}

Status SaveTransaction::writeHistory(SqliteConnection& database)
{
    auto transaction = database.cached("INSERT INTO _history_transaction (timestamp, context) VALUES (?, ?)");
    TOLVAN_TRY(transaction);
    const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    (*transaction)->bind(1, SqliteValue::fromInteger(now.time_since_epoch().count()));
    (*transaction)->bind(2, SqliteValue::fromText(QString::fromStdString(m_state.name)));
    TOLVAN_TRY(stepUntilDone(**transaction));
    const qint64 transactionId = database.lastInsertRowId();
    const auto writeChange = [&](int code, qint64 key, int kind, const std::string& keys) -> Status {
        auto change = database.cached("INSERT INTO _history_change (transaction_id, entity, pk, kind, keys) VALUES (?, ?, ?, ?, ?)");
        TOLVAN_TRY(change);
        (*change)->bindAll({ SqliteValue::fromInteger(transactionId), SqliteValue::fromInteger(code), SqliteValue::fromInteger(key),
            SqliteValue::fromInteger(kind), SqliteValue::fromText(QString::fromStdString(keys)) });
        return stepUntilDone(**change);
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

void SaveTransaction::cleanUpWrittenFiles(SqliteConnection& database)
{
    if (!m_state.core.external)
        return;
    for (const QString& hash : m_writtenFiles) {
        auto read = database.cached("SELECT refs FROM _external WHERE hash = ?");
        if (!read)
            continue;
        (*read)->bind(1, SqliteValue::fromText(hash));
        auto found = firstRow(**read, [](const SqliteRow&) { return true; });
        if (found && !*found)
            m_state.core.external->remove(hash);
    }
}

} // namespace Platform::detail
