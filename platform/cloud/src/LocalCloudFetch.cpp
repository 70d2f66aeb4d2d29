/*
 * Reads a zone's changes out of the database in batches and looks after the asset rows that
 * records point to. readBatch walks record rows in sequence order and rebuilds the undeleted ones
 * from their stored fields; for an asset field it calls materializeAsset, which writes the bytes
 * into a new file and hands back its path. On the write side, storeAsset supplies the row id a
 * record is linked to, and removeUnreferencedAssets must run after the links have changed.
 */
#include "LocalCloudEngine.h"

#include <QFile>
#include <QUuid>

namespace Platform {

// A record has one row, and rewriting it moves that row to a new sequence: written at 3 and again
// at 9, it comes back once, at 9. Passing the last returned sequence as afterSequence continues
// where this batch stopped.
Result<LocalCloudEngine::FetchBatch> LocalCloudEngine::readBatch(const Zone& zone, std::int64_t afterSequence)
{
    FetchBatch batch;
    auto statement = m_db.cached("SELECT name, type, seq, deleted, tag, fields, created, modified, device "
                                  "FROM record WHERE zone = ?1 AND seq > ?2 ORDER BY seq LIMIT ?3");
    TOLVAN_TRY(statement);
    SqliteStatement* rows = &**statement;
    // Asks for one row more than a batch holds: with a batch size of 100 and 101 rows waiting, the
    // last row sets moreComing and is not returned.
    rows->bind(1, zone.id).bind(2, afterSequence).bind(3, std::int64_t(limits.fetchBatchSize) + 1);
    for (;;) {
        auto row = rows->step();
        TOLVAN_TRY(row);
        if (!*row)
            break;
        if (int(batch.changes.size()) == limits.fetchBatchSize) {
            batch.moreComing = true;
            break;
        }
        FetchedChange change;
        change.recordID = CloudRecordID { rows->row().text(0), zone.name };
        change.recordType = rows->row().text(1);
        change.sequence = rows->row().integer(2);
        // A tombstone has no fields to decode, so its change carries just the ID, type and
        // sequence.
        if (rows->row().integer(3) == 0) {
            auto stored = decodeStoredFields(rows->row().blob(5));
            TOLVAN_TRY(stored);
            CloudRecord record(change.recordType, change.recordID);
            for (const auto& [key, value] : *stored) {
                auto field = fieldValueFromStored(
                    value, [&](const QByteArray& hash) { return materializeAsset(zone.id, hash, change.assetFiles); });
                TOLVAN_TRY(field);
                record.set(key, *field);
            }
            // These values came from storage, not from an edit; a key left marked would be written
            // back by the next save.
            record.clearChangedKeys();
            record.setSystemFields(rows->row().text(4), CloudTimestamp { rows->row().integer(6) },
                CloudTimestamp { rows->row().integer(7) }, rows->row().text(8));
            change.record = std::move(record);
        }
        batch.changes.push_back(std::move(change));
    }
    batch.zoneSequence = zone.sequence;
    return batch;
}

Result<QString> LocalCloudEngine::materializeAsset(std::int64_t zoneID, const QByteArray& hash,
    std::vector<QString>& files)
{
    // Assets belong to an account, so the zone row serves to find whose asset this is.
    auto statement = m_db.cached(
        "SELECT a.data FROM asset a JOIN zone z ON z.account = a.account WHERE z.id = ?1 AND a.sha256 = ?2");
    TOLVAN_TRY(statement);
    auto row = (*statement)->bind(1, zoneID).bind(2, hash).step();
    TOLVAN_TRY(row);
    if (!*row)
        return cloudLayerError(CloudErrorCode::InternalError, "kept asset is missing");
    // Our own name, never anything the server holds: the folder is the user's
    // alone and the name is random.
    const QString path = m_assetCache + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return cloudLayerError(CloudErrorCode::InternalError, "asset cache: create failed");
    files.push_back(path);
    const QByteArray data = (*statement)->row().blob(0);
    // QFile buffers writes, so a full disk may show only at the flush.
    if (file.write(data) != data.size() || !file.flush())
        return cloudLayerError(CloudErrorCode::InternalError, "asset cache: write failed");
    return path;
}

Result<std::int64_t> LocalCloudEngine::storeAsset(const QString& account, const UploadedAsset& asset)
{
    // Kept once per account: equal bytes share one row.
    auto insert = m_db.cached("INSERT INTO asset (account, sha256, size, data) VALUES (?1, ?2, ?3, ?4) "
                               "ON CONFLICT (account, sha256) DO NOTHING");
    TOLVAN_TRY(insert);
    if (Status made = stepUntilDone((*insert)
                          ->bind(1, account)
                          .bind(2, asset.hash)
                          .bind(3, std::int64_t(asset.bytes.size()))
                          .bind(4, asset.bytes));
        !made)
        return made.error();
    // The insert does nothing when the bytes are already there, so the last inserted id can't be
    // relied on; the lookup works in both cases.
    auto select = m_db.cached("SELECT id FROM asset WHERE account = ?1 AND sha256 = ?2");
    TOLVAN_TRY(select);
    auto row = (*select)->bind(1, account).bind(2, asset.hash).step();
    TOLVAN_TRY(row);
    if (!*row)
        return cloudLayerError(CloudErrorCode::InternalError, "asset not stored");
    return (*select)->row().integer(0);
}

// Candidates may repeat or be linked again by now: a row goes only if no record_asset row names
// it, and a second pass over the same id deletes nothing.
Status LocalCloudEngine::removeUnreferencedAssets(const QString& account, const std::vector<std::int64_t>& candidates)
{
    for (std::int64_t id : candidates) {
        auto remove = m_db.cached("DELETE FROM asset WHERE id = ?1 AND account = ?2 "
                                   "AND NOT EXISTS (SELECT 1 FROM record_asset WHERE asset = ?1)");
        TOLVAN_TRY(remove);
        if (Status removed = stepUntilDone((*remove)->bind(1, id).bind(2, account)); !removed)
            return removed;
    }
    return {};
}

Result<std::int64_t> LocalCloudEngine::assetCount(const QString& account)
{
    auto statement = m_db.cached("SELECT count(*) FROM asset WHERE account = ?1");
    TOLVAN_TRY(statement);
    auto row = (*statement)->bind(1, account).step();
    TOLVAN_TRY(row);
    return (*statement)->row().integer(0);
}

} // namespace Platform
