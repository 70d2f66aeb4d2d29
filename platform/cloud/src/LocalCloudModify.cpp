#include "LocalCloudEngine.h"

#include <QRandomGenerator>

#include <set>

namespace Platform {

namespace {

QString newChangeTag() { return QString::number(QRandomGenerator::system()->generate64(), 36); }

struct LiveRow {
    QString type;
    bool deleted { false };
    QString tag;
    QByteArray fields;
    std::int64_t created { 0 };
};

} // namespace

Result<LocalCloudEngine::WriteOutcome> LocalCloudEngine::writeRecords(const QString& account, const QString& device,
    std::vector<PreparedSave>& saves, const std::vector<CloudRecordID>& deletes)
{
    WriteOutcome outcome;
    std::map<QString, std::optional<Zone>> zones;
    auto zoneOf = [&](const QString& name) -> Result<Zone*> {
        auto found = zones.find(name);
        if (found == zones.end()) {
            auto loaded = zone(account, name);
            if (!loaded)
                return loaded.error();
            found = zones.emplace(name, *loaded).first;
        }
        return found->second ? &*found->second : nullptr;
    };
    auto liveRow = [&](std::int64_t zoneID, const QString& name) -> Result<std::optional<LiveRow>> {
        auto statement
            = m_db.prepare("SELECT type, deleted, tag, fields, created FROM record WHERE zone = ?1 AND name = ?2");
        if (!statement)
            return statement.error();
        auto row = (*statement)->bind(1, zoneID).bind(2, name).step();
        if (!row)
            return row.error();
        if (!*row)
            return std::optional<LiveRow>();
        auto* s = *statement;
        return std::optional(LiveRow { s->text(0), s->integer(1) != 0, s->text(2), s->bytes(3), s->integer(4) });
    };
    std::vector<std::int64_t> assetCandidates;
    auto dropAssetLinks = [&](std::int64_t zoneID, const QString& name) -> Status {
        auto linked = m_db.prepare("SELECT asset FROM record_asset WHERE zone = ?1 AND name = ?2");
        if (!linked)
            return linked.error();
        (*linked)->bind(1, zoneID).bind(2, name);
        for (auto row = (*linked)->step(); row && *row; row = (*linked)->step())
            assetCandidates.push_back((*linked)->integer(0));
        auto drop = m_db.prepare("DELETE FROM record_asset WHERE zone = ?1 AND name = ?2");
        if (!drop)
            return drop.error();
        return (*drop)->bind(1, zoneID).bind(2, name).run();
    };

    const CloudTimestamp now = clock();
    for (auto& save : saves) {
        const CloudRecord& record = *save.record;
        if (save.error) {
            outcome.itemErrors.push_back(save.error);
            outcome.failed = true;
            continue;
        }
        auto zonePointer = zoneOf(record.recordID().zone);
        if (!zonePointer)
            return zonePointer.error();
        Zone* recordZone = *zonePointer;
        if (!recordZone) {
            outcome.itemErrors.push_back(makeCloudError(CloudErrorCode::ZoneNotFound));
            outcome.failed = true;
            continue;
        }
        auto live = liveRow(recordZone->id, record.recordID().name);
        if (!live)
            return live.error();
        const bool isLive = *live && !(*live)->deleted;
        // "If server record unchanged".
        std::optional<CloudError> conflict;
        if (isLive && (*live)->type != record.recordType()) {
            conflict = makeCloudError(CloudErrorCode::ServerRejectedRequest, "record type differs");
        } else if (isLive && record.changeTag() != (*live)->tag) {
            conflict = makeCloudError(CloudErrorCode::ServerRecordChanged);
            CloudRecord server(( *live)->type, record.recordID());
            auto stored = decodeStoredFields((*live)->fields);
            if (!stored)
                return stored.error();
            for (const auto& [key, value] : *stored) {
                auto field = fieldValueFromStored(value, [&](const QByteArray& hash) {
                    return materializeAsset(recordZone->id, hash, outcome.temporaryFiles);
                });
                if (!field)
                    return field.error();
                server.set(key, *field);
            }
            server.clearChangedKeys();
            auto meta = m_db.prepare("SELECT modified, device FROM record WHERE zone = ?1 AND name = ?2");
            if (!meta)
                return meta.error();
            if (auto row = (*meta)->bind(1, recordZone->id).bind(2, record.recordID().name).step(); row && *row)
                server.setSystemFields((*live)->tag, CloudTimestamp { (*live)->created },
                    CloudTimestamp { (*meta)->integer(0) }, (*meta)->text(1));
            conflict->serverRecord = std::move(server);
        } else if (!isLive && !record.changeTag().isEmpty()) {
            conflict = makeCloudError(CloudErrorCode::UnknownItem);
        }
        if (conflict) {
            outcome.itemErrors.push_back(std::move(conflict));
            outcome.failed = true;
            continue;
        }
        outcome.itemErrors.push_back(std::nullopt);
        if (outcome.failed)
            continue;

        // Merge: an update changes only the keys the record marks changed.
        StoredFields fields;
        if (isLive) {
            auto stored = decodeStoredFields((*live)->fields);
            if (!stored)
                return stored.error();
            fields = std::move(*stored);
            for (const auto& key : record.changedKeys()) {
                if (const auto* value = record.value(key)) {
                    auto asset = save.assets.find(key);
                    fields.insert_or_assign(key,
                        storedFieldValue(*value, asset == save.assets.end() ? QByteArray() : asset->second.hash));
                } else {
                    fields.erase(key);
                }
            }
        } else {
            for (const auto& [key, value] : record.fields()) {
                auto asset = save.assets.find(key);
                fields.emplace(key, storedFieldValue(value, asset == save.assets.end() ? QByteArray() : asset->second.hash));
            }
        }
        auto encoded = encodeStoredFields(fields);
        if (!encoded)
            return encoded.error();
        const std::int64_t sequence = ++recordZone->sequence;
        const QString tag = newChangeTag();
        const std::int64_t created = isLive ? (*live)->created : now.milliseconds;
        auto write = m_db.prepare(
            "INSERT INTO record (zone, name, type, seq, deleted, tag, fields, created, modified, device) "
            "VALUES (?1, ?2, ?3, ?4, 0, ?5, ?6, ?7, ?8, ?9) ON CONFLICT (zone, name) DO UPDATE SET "
            "type = excluded.type, seq = excluded.seq, deleted = 0, tag = excluded.tag, fields = excluded.fields, "
            "created = excluded.created, modified = excluded.modified, device = excluded.device");
        if (!write)
            return write.error();
        Status written = (*write)
                             ->bind(1, recordZone->id)
                             .bind(2, record.recordID().name)
                             .bind(3, record.recordType())
                             .bind(4, sequence)
                             .bind(5, tag)
                             .bind(6, *encoded)
                             .bind(7, created)
                             .bind(8, now.milliseconds)
                             .bind(9, device)
                             .run();
        if (!written)
            return written.error();
        if (Status dropped = dropAssetLinks(recordZone->id, record.recordID().name); !dropped)
            return dropped.error();
        std::set<QByteArray> linked;
        for (const auto& [key, value] : fields) {
            auto hash = storedAssetHash(value);
            if (!hash || linked.contains(*hash))
                continue;
            linked.insert(*hash);
            std::optional<std::int64_t> assetID;
            for (const auto& [assetKey, uploaded] : save.assets) {
                if (uploaded.hash == *hash) {
                    auto stored = storeAsset(account, uploaded);
                    if (!stored)
                        return stored.error();
                    assetID = *stored;
                    break;
                }
            }
            if (!assetID) {
                auto existing = m_db.prepare("SELECT id FROM asset WHERE account = ?1 AND sha256 = ?2");
                if (!existing)
                    return existing.error();
                auto row = (*existing)->bind(1, account).bind(2, *hash).step();
                if (!row)
                    return row.error();
                if (!*row)
                    return cloudLayerError(int(CloudErrorCode::InternalError), "kept asset is missing");
                assetID = (*existing)->integer(0);
            }
            auto link = m_db.prepare("INSERT INTO record_asset (zone, name, asset) VALUES (?1, ?2, ?3)");
            if (!link)
                return link.error();
            if (Status made = (*link)->bind(1, recordZone->id).bind(2, record.recordID().name).bind(3, *assetID).run();
                !made)
                return made.error();
        }
        CloudRecord saved = record;
        saved.clearChangedKeys();
        saved.setSystemFields(tag, CloudTimestamp { created }, now, device);
        outcome.saved.push_back(std::move(saved));
        outcome.changedZones.push_back(record.recordID().zone);
    }

    for (const auto& id : deletes) {
        if (!isValidRecordName(id.name) || !isValidRecordName(id.zone)) {
            outcome.itemErrors.push_back(makeCloudError(CloudErrorCode::InvalidArguments, "record name"));
            outcome.failed = true;
            continue;
        }
        auto zonePointer = zoneOf(id.zone);
        if (!zonePointer)
            return zonePointer.error();
        Zone* recordZone = *zonePointer;
        if (!recordZone) {
            outcome.itemErrors.push_back(makeCloudError(CloudErrorCode::ZoneNotFound));
            outcome.failed = true;
            continue;
        }
        outcome.itemErrors.push_back(std::nullopt);
        if (outcome.failed)
            continue;
        auto live = liveRow(recordZone->id, id.name);
        if (!live)
            return live.error();
        if (*live && !(*live)->deleted) {
            // A tombstone keeps the type so that a fetch can say what was deleted.
            auto tombstone = m_db.prepare("UPDATE record SET seq = ?3, deleted = 1, tag = ?4, fields = NULL, "
                                          "modified = ?5, device = ?6 WHERE zone = ?1 AND name = ?2");
            if (!tombstone)
                return tombstone.error();
            Status written = (*tombstone)
                                 ->bind(1, recordZone->id)
                                 .bind(2, id.name)
                                 .bind(3, ++recordZone->sequence)
                                 .bind(4, newChangeTag())
                                 .bind(5, now.milliseconds)
                                 .bind(6, device)
                                 .run();
            if (!written)
                return written.error();
            if (Status dropped = dropAssetLinks(recordZone->id, id.name); !dropped)
                return dropped.error();
            outcome.changedZones.push_back(id.zone);
        }
        outcome.deleted.push_back(id);
    }
    if (outcome.failed)
        return outcome;

    for (const auto& [name, loaded] : zones) {
        if (!loaded)
            continue;
        auto update = m_db.prepare("UPDATE zone SET seq = ?2 WHERE id = ?1");
        if (!update)
            return update.error();
        if (Status written = (*update)->bind(1, loaded->id).bind(2, loaded->sequence).run(); !written)
            return written.error();
    }
    if (Status cleaned = removeUnreferencedAssets(account, assetCandidates); !cleaned)
        return cleaned.error();
    return outcome;
}

} // namespace Platform
