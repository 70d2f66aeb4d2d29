#include "StoreSchema.h"

#include <Platform/ObjectStoreError.h>

#include <set>

namespace Platform::detail {

namespace {

const char* columnType(const AttributeDescription& attribute)
{
    switch (attribute.type) {
    case AttributeType::String:
    case AttributeType::URI:
        return "TEXT";
    case AttributeType::Integer64:
    case AttributeType::Boolean:
    case AttributeType::Date:
        return "INTEGER";
    case AttributeType::Double:
        return "REAL";
    case AttributeType::Binary:
    case AttributeType::Transformable:
        return "BLOB";
    }
    return "BLOB";
}

// A to-one link's column is indexed for the to-many side that finds its
// members by it. A one-to-one link is found from either side by that side's
// own column, so neither needs an index (see SaveTransaction::writeDelete).
bool isIndexedColumn(const TableLayout::Column& column)
{
    if (column.toOne)
        return !column.toOne->inverseRelationship || column.toOne->inverseRelationship->isToMany;
    return column.attribute->isIndexed;
}

Error incompatible(std::string message)
{
    return objectStoreError(ObjectStoreErrorCode::IncompatibleStore, std::move(message));
}

} // namespace

std::string quoted(const std::string& name)
{
    std::string result = "\"";
    for (char c : name) {
        if (c == '"')
            result += '"';
        result += c;
    }
    return result + "\"";
}

StoreSchema::StoreSchema(const ManagedObjectModel& model)
    : m_model(model)
{
    for (const EntityDescription* root : model.rootEntities()) {
        TableLayout layout;
        layout.root = root;
        layout.selectList = "t._pk, t._entity";
        int index = 2;
        for (const EntityDescription* entity : root->selfAndSubentities()) {
            for (const AttributeDescription* attribute : entity->attributes()) {
                if (attribute->entity != entity)
                    continue;
                layout.columns.push_back({ attribute, nullptr });
                layout.indexOfProperty[attribute] = index++;
                layout.selectList += ", t." + quoted(attribute->column);
            }
            for (const RelationshipDescription* relationship : entity->toOneRelationships()) {
                if (relationship->entity != entity)
                    continue;
                layout.columns.push_back({ nullptr, relationship });
                layout.indexOfProperty[relationship] = index++;
                layout.selectList += ", t." + quoted(relationship->column);
                if (!relationship->destinationEntity->subentities().empty())
                    layout.polymorphicToOne.push_back(relationship);
            }
        }
        for (const RelationshipDescription* relationship : layout.polymorphicToOne) {
            layout.indexOfEntityCode[relationship] = index++;
            layout.selectList += ", (SELECT d._entity FROM " + quoted(relationship->destinationEntity->tableName())
                + " d WHERE d._pk = t." + quoted(relationship->column) + ")";
        }
        m_layouts.emplace(root, std::move(layout));
    }
}

const TableLayout& StoreSchema::layout(const EntityDescription& entity) const
{
    return m_layouts.at(&entity.root());
}

std::vector<std::string> StoreSchema::statements() const
{
    std::vector<std::string> sql {
        "CREATE TABLE IF NOT EXISTS _metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS _primary_keys (root TEXT PRIMARY KEY, max INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS _external (hash TEXT PRIMARY KEY, refs INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS _history_transaction (id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "timestamp INTEGER NOT NULL, context TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS _history_change (transaction_id INTEGER NOT NULL, entity INTEGER NOT NULL, "
        "pk INTEGER NOT NULL, kind INTEGER NOT NULL, keys TEXT NOT NULL)",
        "CREATE INDEX IF NOT EXISTS _history_change_transaction ON _history_change (transaction_id)",
    };
    for (const auto& [root, layout] : m_layouts) {
        const std::string table = quoted(root->name());
        std::string create = "CREATE TABLE IF NOT EXISTS " + table + " (_pk INTEGER PRIMARY KEY, _entity INTEGER NOT NULL";
        for (const auto& column : layout.columns)
            create += ", " + quoted(column.name()) + " " + (column.attribute ? columnType(*column.attribute) : "INTEGER");
        sql.push_back(create + ")");
        // Only a table of several entities is ever narrowed to some of them;
        // a store made before keeps the index it has.
        if (!root->subentities().empty())
            sql.push_back("CREATE INDEX IF NOT EXISTS " + quoted(root->name() + "__entity") + " ON " + table + " (_entity)");
        for (const auto& column : layout.columns) {
            if (isIndexedColumn(column)) {
                sql.push_back("CREATE INDEX IF NOT EXISTS " + quoted(root->name() + "_" + column.name()) + " ON " + table
                    + " (" + quoted(column.name()) + ")");
            }
        }
    }
    for (const RelationshipDescription* relationship : m_model.joinRelationships()) {
        const std::string table = quoted(relationship->joinTable);
        sql.push_back("CREATE TABLE IF NOT EXISTS " + table
            + " (a INTEGER NOT NULL, b INTEGER NOT NULL, PRIMARY KEY (a, b)) WITHOUT ROWID");
        sql.push_back("CREATE INDEX IF NOT EXISTS " + quoted(relationship->joinTable + "_b") + " ON " + table + " (b, a)");
        for (std::string& statement : memberCountStatements(*relationship))
            sql.push_back(std::move(statement));
    }
    return sql;
}

std::string StoreSchema::memberCountTable(const RelationshipDescription& relationship)
{
    return relationship.joinTable + "_count";
}

// A list's members are counted as its join rows come and go, in the same
// statement and so in the same transaction, whoever writes them (a save, a
// sync, a migration): telling how many items a list of a million holds then
// reads one row instead of a million index entries.
std::vector<std::string> StoreSchema::memberCountStatements(const RelationshipDescription& relationship) const
{
    const std::string join = quoted(relationship.joinTable);
    const std::string counts = quoted(memberCountTable(relationship));
    const std::string add = "INSERT INTO " + counts + " (b, n) VALUES (NEW.b, 1) ON CONFLICT (b) DO UPDATE SET n = n + 1;";
    const std::string remove = "UPDATE " + counts + " SET n = n - 1 WHERE b = OLD.b;";
    return {
        "CREATE TABLE IF NOT EXISTS " + counts + " (b INTEGER PRIMARY KEY, n INTEGER NOT NULL)",
        "CREATE TRIGGER IF NOT EXISTS " + quoted(relationship.joinTable + "_counted_insert") + " AFTER INSERT ON " + join
            + " BEGIN " + add + " END",
        "CREATE TRIGGER IF NOT EXISTS " + quoted(relationship.joinTable + "_counted_delete") + " AFTER DELETE ON " + join
            + " BEGIN " + remove + " END",
        "CREATE TRIGGER IF NOT EXISTS " + quoted(relationship.joinTable + "_counted_update") + " AFTER UPDATE OF b ON " + join
            + " BEGIN " + remove + " " + add + " END",
    };
}

Status StoreSchema::addMemberCounts(SqliteConnection& database) const
{
    for (const RelationshipDescription* relationship : m_model.joinRelationships()) {
        auto present = database.prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
        TOLVAN_TRY(present);
        (*present)->bind(1, SqliteValue::fromText(QString::fromStdString(memberCountTable(*relationship))));
        auto found = singleValue<qint64>(**present);
        TOLVAN_TRY(found);
        if (found->value_or(0) > 0)
            continue;
        const std::vector<std::string> statements = memberCountStatements(*relationship);
        TOLVAN_TRY(database.execute(statements.front()));
        TOLVAN_TRY(database.execute("INSERT INTO " + quoted(memberCountTable(*relationship)) + " (b, n) SELECT b, count(*) FROM "
            + quoted(relationship->joinTable) + " GROUP BY b"));
        for (std::size_t index = 1; index < statements.size(); ++index)
            TOLVAN_TRY(database.execute(statements[index]));
    }
    return {};
}

Status StoreSchema::create(SqliteConnection& database, const QString& storeIdentifier) const
{
    for (const std::string& statement : statements()) {
        TOLVAN_TRY(database.execute(statement));
    }
    auto insert = database.prepare("INSERT OR IGNORE INTO _metadata (key, value) VALUES ('uuid', ?)");
    TOLVAN_TRY(insert);
    (*insert)->bind(1, SqliteValue::fromText(storeIdentifier));
    TOLVAN_TRY(stepUntilDone(**insert));
    return database.execute("PRAGMA user_version = " + std::to_string(m_model.version()));
}

Status StoreSchema::verify(SqliteConnection& database) const
{
    const auto columnsOf = [&](const std::string& table) -> Result<std::set<std::string>> {
        auto statement = database.prepare("SELECT name FROM pragma_table_info(?)");
        TOLVAN_TRY(statement);
        (*statement)->bind(1, SqliteValue::fromText(QString::fromStdString(table)));
        std::set<std::string> names;
        TOLVAN_TRY(forEachRow(**statement, [&](const SqliteRow& row) { names.insert(row.text(0).toStdString()); }));
        return names;
    };
    for (const auto& [root, layout] : m_layouts) {
        auto columns = columnsOf(root->name());
        TOLVAN_TRY(columns);
        if (columns->empty())
            return incompatible("the store has no table for entity " + root->name());
        for (const auto& column : layout.columns) {
            if (!columns->contains(column.name()))
                return incompatible("table " + root->name() + " lacks column " + column.name());
        }
    }
    for (const RelationshipDescription* relationship : m_model.joinRelationships()) {
        auto columns = columnsOf(relationship->joinTable);
        TOLVAN_TRY(columns);
        if (columns->empty())
            return incompatible("the store has no join table " + relationship->joinTable);
    }
    return {};
}

Result<int> StoreSchema::userVersion(SqliteConnection& database)
{
    auto statement = database.prepare("PRAGMA user_version");
    TOLVAN_TRY(statement);
    auto version = singleValue<qint64>(**statement);
    TOLVAN_TRY(version);
    return static_cast<int>(version->value_or(0));
}

Result<bool> StoreSchema::isEmpty(SqliteConnection& database)
{
    auto statement = database.prepare("SELECT count(*) FROM sqlite_master");
    TOLVAN_TRY(statement);
    auto count = singleValue<qint64>(**statement);
    TOLVAN_TRY(count);
    return count->value_or(0) == 0;
}

Result<QString> StoreSchema::storeIdentifier(SqliteConnection& database)
{
    auto statement = database.prepare("SELECT value FROM _metadata WHERE key = 'uuid'");
    TOLVAN_TRY(statement);
    auto identifier = singleValue<QString>(**statement);
    TOLVAN_TRY(identifier);
    if (!*identifier)
        return incompatible("the store records no identifier");
    return **identifier;
}

} // namespace Platform::detail
