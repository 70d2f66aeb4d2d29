/*
 * Applies a request's saves and deletes to the record tables inside the transaction its caller
 * opened. writeRecords takes the items in order: it finds the zone, reads the current row with
 * liveRow, lets condition accept or refuse a save, and then calls writeSave or writeTombstone.
 * These draw the next number from the in-memory zone sequence, replace the record's asset links
 * and note which assets lost a link. Only when no item has failed are the zone sequences stored
 * and the unlinked assets removed, so both steps must stay after the loops.
 */
#include "LocalCloudEngine.h"

#include <QRandomGenerator>

#include <set>

namespace Platform {

namespace {

// A tag is compared for equality only and has no order; the sequence number is what orders
// changes. Sixty-four random bits in base 36 take at most 13 characters.
QString newChangeTag() { return QString::number(QRandomGenerator::system()->generate64(), 36); }

} // namespace

Result<LocalCloudEngine::WriteOutcome> LocalCloudEngine::writeRecords(const QString& account, const QString& device,
    std::vector<PreparedSave>& saves, const std::vector<CloudRecordID>& deletes)
{
    WriteOutcome outcome;
    // Each zone is loaded once per request and then shared, so items in the same zone go on
    // counting from one sequence. A missing zone is remembered too, as an empty optional. The
    // pointers zoneOf returns stay valid because a std::map doesn't move its elements on
    // insertion.
    std::map<QString, std::optional<Zone>> zones;
    auto zoneOf = [&](const QString& name) -> Result<Zone*> {
        auto found = zones.find(name);
        if (found == zones.end()) {
            auto loaded = zone(account, name);
            TOLVAN_TRY(loaded);
            found = zones.emplace(name, *loaded).first;
        }
        return found->second ? &*found->second : nullptr;
    };
    auto fail = [&](CloudError error) {
        outcome.itemErrors.push_back(std::move(error));
        outcome.failed = true;
    };
    std::vector<std::int64_t> assetCandidates;
    // Read once, so that everything this request writes carries the same time.
    const CloudTimestamp now = clock();

    // Every item is checked, so that each failing one carries its own code;
    // after the first failure nothing more is written, and the caller rolls back.
    for (auto& save : saves) {
        const CloudRecord& record = *save.record;
        if (save.error) {
            fail(*save.error);
            continue;
        }
        auto recordZone = zoneOf(record.recordID().zone);
        TOLVAN_TRY(recordZone);
        if (!*recordZone) {
            fail(makeCloudError(CloudErrorCode::ZoneNotFound));
            continue;
        }
        Zone& zone = **recordZone;
        // Read anew for each item, so it sees what earlier items wrote. If a request creates the
        // same record twice, the second save finds the first one's new tag and is refused as a
        // conflict.
        auto live = liveRow(zone.id, record.recordID().name);
        TOLVAN_TRY(live);
        auto refused = condition(zone, record, *live, outcome.temporaryFiles);
        TOLVAN_TRY(refused);
        if (*refused) {
            fail(std::move(**refused));
            continue;
        }
        // Exactly one entry goes in per item, null when it passed its checks, which keeps
        // itemErrors in step with the request: with 2 saves and 1 delete, the delete's result is
        // at index 2.
        outcome.itemErrors.push_back(std::nullopt);
        if (outcome.failed)
            continue;
        auto saved = writeSave(account, device, zone, save, *live, now, assetCandidates);
        TOLVAN_TRY(saved);
        outcome.saved.push_back(std::move(*saved));
        outcome.changedZones.push_back(zone.name);
    }

    for (const auto& id : deletes) {
        if (!isValidRecordName(id.name) || !isValidRecordName(id.zone)) {
            fail(makeCloudError(CloudErrorCode::InvalidArguments, "record name"));
            continue;
        }
        auto recordZone = zoneOf(id.zone);
        TOLVAN_TRY(recordZone);
        if (!*recordZone) {
            fail(makeCloudError(CloudErrorCode::ZoneNotFound));
            continue;
        }
        outcome.itemErrors.push_back(std::nullopt);
        if (outcome.failed)
            continue;
        Zone& zone = **recordZone;
        auto live = liveRow(zone.id, id.name);
        TOLVAN_TRY(live);
        // A record that is missing or deleted already deletes fine: there is
        // nothing to conflict with, and an error would hold up the sender's
        // change log for ever.
        if (*live && !(*live)->deleted) {
            if (Status written = writeTombstone(zone, id.name, device, now, assetCandidates); !written)
                return written.error();
            outcome.changedZones.push_back(zone.name);
        }
        // The ID is reported as deleted even if there was nothing to delete; in that case the
        // zone's sequence does not move and the zone is not listed as changed.
        outcome.deleted.push_back(id);
    }
    // Writes made before the first failure are still in the open transaction here, and the zone
    // rows still hold their old sequences.
    if (outcome.failed)
        return outcome;

    for (const auto& [name, loaded] : zones) {
        if (!loaded)
            continue;
        // The records took their numbers from the copy in memory. A zone at 7 that received two
        // writes gave out 8 and 9, and 9 must be stored, or the next request would hand out 8
        // again.
        auto update = m_db.cached("UPDATE zone SET seq = ?2 WHERE id = ?1");
        TOLVAN_TRY(update);
        if (Status written = stepUntilDone((*update)->bind(1, loaded->id).bind(2, loaded->sequence)); !written)
            return written.error();
    }
    // This waits until every item is done, because an asset dropped by one record may be linked by
    // a later one in the same request.
    if (Status cleaned = removeUnreferencedAssets(account, assetCandidates); !cleaned)
        return cleaned.error();
    return outcome;
}

// Returns tombstones as well, with deleted set; an empty optional means the name has no row at
// all. Callers have to tell the two apart from a live row.
Result<std::optional<LocalCloudEngine::LiveRow>> LocalCloudEngine::liveRow(std::int64_t zoneID, const QString& name)
{
    auto statement = m_db.cached("SELECT type, deleted, tag, fields, created, modified, device FROM record "
                                  "WHERE zone = ?1 AND name = ?2");
    TOLVAN_TRY(statement);
    auto row = (*statement)->bind(1, zoneID).bind(2, name).step();
    TOLVAN_TRY(row);
    if (!*row)
        return std::optional<LiveRow>();
    SqliteStatement* s = &**statement;
    return std::optional(
        LiveRow { s->row().text(0), s->row().integer(1) != 0, s->row().text(2), s->row().blob(3), s->row().integer(4),
            s->row().integer(5), s->row().text(6) });
}

// A live record accepts a save only with its own type and current tag. An outdated or empty tag
// gives ServerRecordChanged together with the server's copy. With no live record, an empty tag
// means create and passes, even over a tombstone, while any other tag gives UnknownItem, because
// the record it was based on is gone. The type is tested first, so a save wrong in both ways is
// reported as a type mismatch.
Result<std::optional<CloudError>> LocalCloudEngine::condition(const Zone& zone, const CloudRecord& record,
    const std::optional<LiveRow>& live, std::vector<QString>& files)
{
    const bool isLive = live && !live->deleted;
    if (isLive && live->type != record.recordType())
        return std::optional(makeCloudError(CloudErrorCode::ServerRejectedRequest, "record type differs"));
    if (isLive && record.changeTag() != live->tag) {
        CloudError conflict = makeCloudError(CloudErrorCode::ServerRecordChanged);
        auto server = serverRecord(zone, record.recordID().name, *live, files);
        TOLVAN_TRY(server);
        conflict.serverRecord = std::move(*server);
        return std::optional(std::move(conflict));
    }
    if (!isLive && !record.changeTag().isEmpty())
        return std::optional(makeCloudError(CloudErrorCode::UnknownItem));
    return std::optional<CloudError>();
}

// Rebuilds the stored record for a conflict. Its assets are written out as files, and their paths
// are added to the list the caller passes in.
Result<CloudRecord> LocalCloudEngine::serverRecord(const Zone& zone, const QString& name, const LiveRow& live,
    std::vector<QString>& files)
{
    CloudRecord server(live.type, CloudRecordID { name, zone.name });
    auto stored = decodeStoredFields(live.fields);
    TOLVAN_TRY(stored);
    for (const auto& [key, value] : *stored) {
        auto field = fieldValueFromStored(
            value, [&](const QByteArray& hash) { return materializeAsset(zone.id, hash, files); });
        TOLVAN_TRY(field);
        server.set(key, *field);
    }
    server.clearChangedKeys();
    server.setSystemFields(live.tag, CloudTimestamp { live.created }, CloudTimestamp { live.modified }, live.device);
    return server;
}

Result<CloudRecord> LocalCloudEngine::writeSave(const QString& account, const QString& device, Zone& zone,
    const PreparedSave& save, const std::optional<LiveRow>& live, CloudTimestamp now,
    std::vector<std::int64_t>& assetCandidates)
{
    const CloudRecord& record = *save.record;
    const bool isLive = live && !live->deleted;
    // Asset fields find their hash here under the field key; for other kinds the visitor ignores
    // the hash it is given.
    auto storedValue = [&](const QString& key, const CloudFieldValue& value) {
        auto asset = save.assets.find(key);
        return storedFieldValue(value, asset == save.assets.end() ? QByteArray() : asset->second.hash);
    };
    // An update changes only the keys the record marks changed; a create
    // takes every field.
    StoredFields fields;
    if (isLive) {
        auto stored = decodeStoredFields(live->fields);
        TOLVAN_TRY(stored);
        fields = std::move(*stored);
        for (const auto& key : record.changedKeys()) {
            // A key marked changed but without a value was removed by the client. Stored keys that
            // aren't marked stay as they are: with a and b stored and only b changed, a survives.
            if (const auto* value = record.value(key))
                fields.insert_or_assign(key, storedValue(key, *value));
            else
                fields.erase(key);
        }
    } else {
        for (const auto& [key, value] : record.fields())
            fields.emplace(key, storedValue(key, value));
    }
    auto encoded = encodeStoredFields(fields);
    TOLVAN_TRY(encoded);

    const QString tag = newChangeTag();
    // A save over a tombstone counts as a new record, so it doesn't inherit the old creation time.
    const std::int64_t created = isLive ? live->created : now.milliseconds;
    auto write = m_db.cached(
        "INSERT INTO record (zone, name, type, seq, deleted, tag, fields, created, modified, device) "
        "VALUES (?1, ?2, ?3, ?4, 0, ?5, ?6, ?7, ?8, ?9) ON CONFLICT (zone, name) DO UPDATE SET "
        "type = excluded.type, seq = excluded.seq, deleted = 0, tag = excluded.tag, fields = excluded.fields, "
        "created = excluded.created, modified = excluded.modified, device = excluded.device");
    TOLVAN_TRY(write);
    // The sequence is raised while binding, so the row gets the new number and the next write in
    // this zone gets the one after it.
    Status written = stepUntilDone((*write)
                         ->bind(1, zone.id)
                         .bind(2, record.recordID().name)
                         .bind(3, record.recordType())
                         .bind(4, ++zone.sequence)
                         .bind(5, tag)
                         .bind(6, *encoded)
                         .bind(7, created)
                         .bind(8, now.milliseconds)
                         .bind(9, device));
    TOLVAN_TRY(written);
    // The old links must go before the new ones are made, since the drop deletes by zone and name
    // and would take both. An asset the record keeps also becomes a candidate here, but it is
    // linked again below and so survives the final removal.
    if (Status dropped = dropAssetLinks(zone.id, record.recordID().name, assetCandidates); !dropped)
        return dropped.error();
    if (Status linked = linkAssets(account, zone, record.recordID().name, fields, save); !linked)
        return linked.error();

    CloudRecord saved = record;
    saved.clearChangedKeys();
    saved.setSystemFields(tag, CloudTimestamp { created }, now, device);
    return saved;
}

Status LocalCloudEngine::linkAssets(const QString& account, const Zone& zone, const QString& name,
    const StoredFields& fields, const PreparedSave& save)
{
    // Two fields with the same bytes share one hash and need just one link from this record.
    std::set<QByteArray> linked;
    for (const auto& [key, value] : fields) {
        auto hash = storedAssetHash(value);
        if (!hash || linked.contains(*hash))
            continue;
        linked.insert(*hash);
        // A new upload is stored (once per account); a kept field names an
        // asset the account holds already.
        std::optional<std::int64_t> assetID;
        for (const auto& [assetKey, uploaded] : save.assets) {
            if (uploaded.hash != *hash)
                continue;
            auto stored = storeAsset(account, uploaded);
            TOLVAN_TRY(stored);
            assetID = *stored;
            break;
        }
        // The row of a kept asset is still there even though its link was just dropped, because
        // removal waits for the end of the request. Finding none means the stored fields and the
        // asset table disagree.
        if (!assetID) {
            auto existing = m_db.cached("SELECT id FROM asset WHERE account = ?1 AND sha256 = ?2");
            TOLVAN_TRY(existing);
            auto row = (*existing)->bind(1, account).bind(2, *hash).step();
            TOLVAN_TRY(row);
            if (!*row)
                return cloudLayerError(CloudErrorCode::InternalError, "kept asset is missing");
            assetID = (*existing)->row().integer(0);
        }
        auto link = m_db.cached("INSERT INTO record_asset (zone, name, asset) VALUES (?1, ?2, ?3)");
        TOLVAN_TRY(link);
        if (Status made = stepUntilDone((*link)->bind(1, zone.id).bind(2, name).bind(3, *assetID)); !made)
            return made;
    }
    return {};
}

// Collects the asset ids before deleting the links, since afterwards nothing would tell which
// assets this record used.
Status LocalCloudEngine::dropAssetLinks(std::int64_t zoneID, const QString& name,
    std::vector<std::int64_t>& assetCandidates)
{
    auto linked = m_db.cached("SELECT asset FROM record_asset WHERE zone = ?1 AND name = ?2");
    TOLVAN_TRY(linked);
    (*linked)->bind(1, zoneID).bind(2, name);
    for (;;) {
        auto row = (*linked)->step();
        TOLVAN_TRY(row);
        if (!*row)
            break;
        assetCandidates.push_back((*linked)->row().integer(0));
    }
    auto drop = m_db.cached("DELETE FROM record_asset WHERE zone = ?1 AND name = ?2");
    TOLVAN_TRY(drop);
    return stepUntilDone((*drop)->bind(1, zoneID).bind(2, name));
}

// Updates an existing row, so the caller checks first that the record is live. The deletion takes
// a new sequence, which is how a fetch that has already passed the record's earlier number still
// learns of it.
Status LocalCloudEngine::writeTombstone(Zone& zone, const QString& name, const QString& device, CloudTimestamp now,
    std::vector<std::int64_t>& assetCandidates)
{
    // A tombstone keeps the type, so that a fetch can say what was deleted.
    auto tombstone = m_db.cached("UPDATE record SET seq = ?3, deleted = 1, tag = ?4, fields = NULL, "
                                  "modified = ?5, device = ?6 WHERE zone = ?1 AND name = ?2");
    TOLVAN_TRY(tombstone);
    Status written = stepUntilDone((*tombstone)
                         ->bind(1, zone.id)
                         .bind(2, name)
                         .bind(3, ++zone.sequence)
                         .bind(4, newChangeTag())
                         .bind(5, now.milliseconds)
                         .bind(6, device));
    if (!written)
        return written;
    return dropAssetLinks(zone.id, name, assetCandidates);
}

} // namespace Platform
