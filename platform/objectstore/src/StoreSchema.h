#pragma once

#include "StoreConnection.h"

#include <Platform/ManagedObjectModel.h>
#include <Platform/Result.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace Platform::detail {

// "name" as an SQL identifier. Only model names (checked by the model) and
// our own table names ever pass through here.
std::string quoted(const std::string& name);

// The columns of one root entity's table, in the order row queries select
// them: _pk, _entity, then every attribute and to-one key of the whole
// entity tree, then the entity code behind each to-one key whose destination
// has sub-entities.
struct TableLayout {
    const EntityDescription* root { nullptr };
    struct Column {
        const AttributeDescription* attribute { nullptr };
        const RelationshipDescription* toOne { nullptr };
        const std::string& name() const { return attribute ? attribute->column : toOne->column; }
    };
    std::vector<Column> columns;
    std::vector<const RelationshipDescription*> polymorphicToOne;
    std::unordered_map<const void*, int> indexOfProperty; // query column index
    std::unordered_map<const void*, int> indexOfEntityCode; // for polymorphic to-one
    std::string selectList; // "t._pk, t._entity, t."a", ..."
};

// The SQL shape of a model: tables, join tables, indexes, the store's own
// bookkeeping tables, and the checks that an existing store fits.
class StoreSchema {
public:
    explicit StoreSchema(const ManagedObjectModel& model);

    const ManagedObjectModel& model() const { return m_model; }
    const TableLayout& layout(const EntityDescription& entity) const;

    // Creates every table and index that is missing, records the store's
    // identifier and the model version. Runs inside the caller's transaction.
    Status create(SqliteConnection& database, const QString& storeIdentifier) const;
    // Every table and column the model needs exists.
    Status verify(SqliteConnection& database) const;
    // Gives a store made before member counts were kept its counts: each
    // join table's rows counted by their `b` side once, and the triggers
    // that keep the counts from then on. Runs inside the caller's write
    // transaction; a store that has them is left as it is.
    Status addMemberCounts(SqliteConnection& database) const;

    // The table that holds how many rows of a join table have each `b`.
    static std::string memberCountTable(const RelationshipDescription& relationship);

    static Result<int> userVersion(SqliteConnection& database);
    static Result<bool> isEmpty(SqliteConnection& database);
    static Result<QString> storeIdentifier(SqliteConnection& database);

private:
    std::vector<std::string> statements() const;
    std::vector<std::string> memberCountStatements(const RelationshipDescription& relationship) const;

    const ManagedObjectModel& m_model;
    std::unordered_map<const EntityDescription*, TableLayout> m_layouts;
};

} // namespace Platform::detail
