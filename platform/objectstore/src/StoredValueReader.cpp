#include <Platform/ManagedObjectContext.h>

#include "ContextState.h"
#include "StoreCore.h"
#include "StoreSchema.h"

#include <Platform/EntityDescription.h>
#include <Platform/ObjectStoreError.h>
#include <Platform/RelationshipDescription.h>
#include <Platform/SqliteRows.h>

#include <mutex>

namespace Platform {

namespace {

// Where one key path's value comes from: the query columns of the
// attributes of that name (one per sub-entity declaring it), each decoded
// only for rows of an entity that has it.
struct KeyPathSource {
    struct Candidate {
        const AttributeDescription* attribute;
        int column;
    };
    std::vector<Candidate> candidates;
    // For a path through a to-one relationship: the query column of the
    // joined row's key, null when the relationship leads nowhere (it leads
    // to a row: the LEFT JOIN finds none for a dangling key).
    int joinedKeyColumn { -1 };
    // For a to-one relationship itself: the relationship, whose key column
    // is `joinedKeyColumn`.
    const RelationshipDescription* toOne { nullptr };
    // Rows of other kinds read null (and cost no decoding).
    const EntityDescription* kind { nullptr };
};

} // namespace

Result<std::vector<ManagedObjectContext::StoredValues>> ManagedObjectContext::readStoredValues(std::string_view entityName,
    const std::vector<std::string>& keyPaths, std::int64_t afterKey, std::size_t limit)
{
    checkQueue("readStoredValues");
    const EntityDescription* entity = d->model().entity(entityName);
    if (!entity)
        return objectStoreError(ObjectStoreErrorCode::UnknownKey, "no entity " + std::string(entityName));

    std::string select = "SELECT t._pk, t._entity";
    std::string joins;
    int nextColumn = 2;
    std::vector<KeyPathSource> sources;
    for (const std::string& keyPath : keyPaths) {
        KeyPathSource source;
        // "Kind.rest": the rest read for rows of that kind only.
        std::string_view path = keyPath;
        const EntityDescription* kind = entity;
        if (const std::size_t dot = path.find('.'); dot != std::string_view::npos) {
            const EntityDescription* named = d->model().entity(path.substr(0, dot));
            if (named && named->isKindOf(*entity)) {
                source.kind = named;
                kind = named;
                path = path.substr(dot + 1);
            }
        }
        const std::size_t dot = path.find('.');
        if (dot == std::string_view::npos) {
            for (const EntityDescription* declaring : kind->selfAndSubentities()) {
                const AttributeDescription* attribute = declaring->attribute(path);
                if (!attribute || attribute->entity != declaring)
                    continue;
                source.candidates.push_back({ attribute, nextColumn++ });
                select += ", t." + detail::quoted(attribute->column);
            }
            // Declared above the kind: one column for every row.
            if (source.candidates.empty()) {
                if (const AttributeDescription* attribute = kind->attribute(path)) {
                    source.candidates.push_back({ attribute, nextColumn++ });
                    select += ", t." + detail::quoted(attribute->column);
                }
            }
            // A to-one relationship reads as its target's id; a target of
            // several kinds would need its row's entity, which is not read.
            const RelationshipDescription* relationship = kind->relationship(path);
            if (source.candidates.empty() && relationship && !relationship->isToMany
                && relationship->destinationEntity->subentities().empty()) {
                source.toOne = relationship;
                source.joinedKeyColumn = nextColumn++;
                select += ", t." + detail::quoted(relationship->column);
                sources.push_back(std::move(source));
                continue;
            }
        } else {
            const RelationshipDescription* relationship = kind->relationship(path.substr(0, dot));
            const AttributeDescription* attribute = relationship && !relationship->isToMany
                ? relationship->destinationEntity->attribute(path.substr(dot + 1))
                : nullptr;
            if (attribute) {
                const std::string alias = "j" + std::to_string(sources.size());
                joins += " LEFT JOIN " + detail::quoted(relationship->destinationEntity->tableName()) + " " + alias + " ON "
                    + alias + "._pk = t." + detail::quoted(relationship->column);
                source.joinedKeyColumn = nextColumn++;
                select += ", " + alias + "._pk";
                source.candidates.push_back({ attribute, nextColumn++ });
                select += ", " + alias + "." + detail::quoted(attribute->column);
            }
        }
        if (source.candidates.empty())
            return objectStoreError(ObjectStoreErrorCode::UnknownKey, "no attribute " + keyPath + " of " + entity->name());
        sources.push_back(std::move(source));
    }
    std::string codes;
    for (const EntityDescription* kind : entity->selfAndSubentities())
        codes += (codes.empty() ? "" : ",") + std::to_string(kind->code());
    // The key range leads the plan ("+" keeps SQLite off the entity
    // column's index): a page costs its rows, not a sort of the table.
    const std::string sql = select + " FROM " + detail::quoted(entity->tableName()) + " t" + joins + " WHERE +t._entity IN ("
        + codes + ") AND t._pk > ? ORDER BY t._pk LIMIT ?";

    std::vector<StoredValues> rows;
    SqliteConnection& database = *d->connection;
    std::lock_guard lock(database.mutex());
    auto statement = database.cached(sql);
    TOLVAN_TRY(statement);
    (*statement)->bindInteger(1, afterKey);
    (*statement)->bindInteger(2, static_cast<qint64>(limit));
    auto status = forEachRow(**statement, [&](const SqliteRow& row) {
        const EntityDescription* rowEntity = d->model().entityWithCode(static_cast<int>(row.integer(1)));
        if (!rowEntity)
            return;
        StoredValues stored { ObjectID::permanent(*rowEntity, row.integer(0), d->storeTag()), {} };
        stored.values.reserve(sources.size());
        for (const KeyPathSource& source : sources) {
            Value value;
            if (source.kind && !rowEntity->isKindOf(*source.kind)) {
                // not read for this row's kind
            } else if (source.toOne) {
                if (!row.isNull(source.joinedKeyColumn))
                    value = ObjectID::permanent(*source.toOne->destinationEntity, row.integer(source.joinedKeyColumn),
                        d->storeTag());
            } else if (source.joinedKeyColumn >= 0) {
                if (!row.isNull(source.joinedKeyColumn)) {
                    const auto& [attribute, column] = source.candidates.front();
                    value = d->core.codec.decode(*attribute, row.value(column));
                }
            } else {
                for (const auto& [attribute, column] : source.candidates) {
                    if (rowEntity->isKindOf(*attribute->entity)) {
                        value = d->core.codec.decode(*attribute, row.value(column));
                        break;
                    }
                }
            }
            stored.values.push_back(std::move(value));
        }
        rows.push_back(std::move(stored));
    });
    TOLVAN_TRY(status);
    return rows;
}

} // namespace Platform
