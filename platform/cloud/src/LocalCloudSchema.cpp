#include "LocalCloudSchema.h"

#include <Platform/CloudError.h>

namespace Platform {

namespace {

// "TlvC" in the header's application_id field.
constexpr std::int64_t kApplicationID = 0x546C7643;
constexpr std::int64_t kSchemaVersion = 1;

const char kSchema[] = R"(
CREATE TABLE zone (
    id INTEGER PRIMARY KEY,
    account TEXT NOT NULL,
    name TEXT NOT NULL,
    epoch TEXT NOT NULL,
    seq INTEGER NOT NULL,
    UNIQUE (account, name));
CREATE TABLE record (
    zone INTEGER NOT NULL REFERENCES zone (id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    type TEXT NOT NULL,
    seq INTEGER NOT NULL,
    deleted INTEGER NOT NULL,
    tag TEXT NOT NULL,
    fields BLOB,
    created INTEGER NOT NULL,
    modified INTEGER NOT NULL,
    device TEXT NOT NULL,
    PRIMARY KEY (zone, name)) WITHOUT ROWID;
CREATE INDEX record_zone_seq ON record (zone, seq);
CREATE TABLE asset (
    id INTEGER PRIMARY KEY,
    account TEXT NOT NULL,
    sha256 BLOB NOT NULL,
    size INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE (account, sha256));
CREATE TABLE record_asset (
    zone INTEGER NOT NULL,
    name TEXT NOT NULL,
    asset INTEGER NOT NULL REFERENCES asset (id),
    PRIMARY KEY (zone, name, asset),
    FOREIGN KEY (zone, name) REFERENCES record (zone, name) ON DELETE CASCADE) WITHOUT ROWID;
CREATE INDEX record_asset_asset ON record_asset (asset);
CREATE TABLE subscription (
    account TEXT NOT NULL,
    id TEXT NOT NULL,
    content_available INTEGER NOT NULL,
    PRIMARY KEY (account, id)) WITHOUT ROWID;
)";

Error schemaError(const char* what) { return cloudLayerError(CloudErrorCode::InternalError, what); }

} // namespace

Result<std::int64_t> integerOf(SqliteConnection& connection, const std::string& sql)
{
    auto statement = connection.cached(sql);
    TOLVAN_TRY(statement);
    auto value = singleValue<qint64>(**statement);
    TOLVAN_TRY(value);
    return value->value_or(0);
}

Status prepareLocalCloudSchema(SqliteConnection& connection, bool isMemory)
{
    auto applicationID = integerOf(connection, "PRAGMA application_id");
    auto version = integerOf(connection, "PRAGMA user_version");
    auto tables = integerOf(connection, "SELECT count(*) FROM sqlite_master");
    TOLVAN_TRY(applicationID);
    TOLVAN_TRY(version);
    TOLVAN_TRY(tables);
    const bool isNew = *applicationID == 0 && *version == 0 && *tables == 0;
    if (!isNew && *applicationID != kApplicationID)
        return schemaError("not a cloud server file of this program");
    if (*version > kSchemaVersion)
        return schemaError("cloud server file of a newer version");

    if (!isMemory) {
        if (Status wal = connection.execute("PRAGMA journal_mode = WAL"); !wal)
            return wal;
        if (Status sync = connection.execute("PRAGMA synchronous = NORMAL"); !sync)
            return sync;
    }
    if (Status keys = connection.execute("PRAGMA foreign_keys = ON"); !keys)
        return keys;
    if (!isNew)
        return {};

    SqliteTransaction transaction(connection);
    if (Status begun = transaction.begin(); !begun)
        return begun;
    // Another process may have made the schema while this one waited.
    auto made = integerOf(connection, "SELECT count(*) FROM sqlite_master");
    TOLVAN_TRY(made);
    if (*made != 0)
        return {};
    if (Status created = connection.execute(kSchema); !created)
        return created;
    if (Status stamped = connection.execute("PRAGMA application_id = 1416394307; PRAGMA user_version = 1"); !stamped)
        return stamped;
    return transaction.commit();
}

} // namespace Platform
