/*
 * Saves and deletes cloud records in one PostgreSQL transaction, which is either committed whole
 * or rolled back. modifyRecords checks the items locally, then, holding m_mutex, uploads the
 * assets the server lacks, sends one modify_records statement per zone and commits if no item
 * failed. Items share one numbering, saves first and then deletes, which the zone groups and error
 * slots use as well. Item errors are gathered into a PartialFailure, while another failed
 * statement or a cancel inside the transaction ends the call with a single error. The per-record
 * callbacks run after the mutex is released.
 */
#include <Platform/PostgresCloudDatabase.h>

#include "LocalCloudEngine.h"
#include "PostgresConnection.h"
#include "PostgresFields.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <set>

namespace Platform {

namespace {

CloudError cancelledError() { return makeCloudError(CloudErrorCode::OperationCancelled); }

void removeFiles(const std::vector<QString>& files)
{
    for (const auto& file : files)
        QFile::remove(file);
}

// The items of one zone, by their index in the request (saves, then deletes).
struct ZoneItems {
    QString zone;
    std::vector<std::size_t> saves;
    std::vector<std::size_t> deletes;
};

// Groups come in the order their zones first appear, and the indexes in a group keep the request's
// order, which the server's answers are matched against. Saves in zones A, B, A and one delete in
// B give A with saves 0 and 2, and B with save 1 and delete 3.
std::vector<ZoneItems> groupByZone(const std::vector<CloudRecord>& saves, const std::vector<CloudRecordID>& deletes)
{
    std::vector<ZoneItems> groups;
    // The reference points into groups, and a later emplace_back may move the elements, so it is
    // used at once and not held across calls.
    auto groupOf = [&](const QString& zone) -> ZoneItems& {
        for (auto& group : groups) {
            if (group.zone == zone)
                return group;
        }
        return groups.emplace_back(ZoneItems { zone, {}, {} });
    };
    for (std::size_t index = 0; index < saves.size(); ++index)
        groupOf(saves[index].recordID().zone).saves.push_back(index);
    for (std::size_t index = 0; index < deletes.size(); ++index)
        groupOf(deletes[index].zone).deletes.push_back(saves.size() + index);
    return groups;
}

// A save as modify_records reads it: every field of a new record, the
// changed ones of an update and the keys it removed.
QJsonObject saveJson(const LocalCloudEngine::PreparedSave& save)
{
    const CloudRecord& record = *save.record;
    // An empty change tag marks a new record and sends all its keys; a set one limits the save to
    // the changed keys.
    const bool isUpdate = !record.changeTag().isEmpty();
    QJsonObject fields;
    QJsonArray removed;
    for (const auto& key : isUpdate ? record.changedKeys() : record.allKeys()) {
        const CloudFieldValue* value = record.value(key);
        // A changed key without a value was removed from the record, so just its name is sent.
        if (!value) {
            removed.append(key);
            continue;
        }
        auto asset = save.assets.find(key);
        // An asset's value does not carry its hash, so the one found while preparing the save is
        // passed along. For other types the array is empty and goes unread.
        fields.insert(key, postgresFieldValue(*value, asset == save.assets.end() ? QByteArray() : asset->second.hash));
    }
    return QJsonObject { { "name", record.recordID().name }, { "type", record.recordType() },
        { "tag", record.changeTag() }, { "fields", fields }, { "removed", removed } };
}

} // namespace

// The caller's records stay as they are: on success result.saved holds copies with the new tag and
// times, in the order of saves.
CloudRecordsResult PostgresCloudDatabase::modifyRecords(const std::vector<CloudRecord>& saves,
    const std::vector<CloudRecordID>& deletes, const PerRecordCallback& perRecord, const CancelToken& cancel)
{
    CloudRecordsResult result;
    if (cancel.isCancelled()) {
        result.error = cancelledError();
        return result;
    }
    std::vector<LocalCloudEngine::PreparedSave> prepared;
    // An error returned here refuses the whole request; errors of single saves come back in
    // prepared and are collected below.
    if (auto requestError = LocalCloudEngine::prepareSaves(limits(), saves, deletes, prepared)) {
        result.error = std::move(requestError);
        return result;
    }
    std::vector<CloudRecordID> items;
    for (const auto& save : saves)
        items.push_back(save.recordID());
    items.insert(items.end(), deletes.begin(), deletes.end());
    // An empty slot means the item has no fault of its own. If another item fails, it is reported
    // as BatchRequestFailed.
    std::vector<std::optional<CloudError>> itemErrors(items.size());
    bool failed = false;
    for (std::size_t index = 0; index < prepared.size(); ++index) {
        if (prepared[index].error) {
            itemErrors[index] = prepared[index].error;
            failed = true;
        }
    }
    for (std::size_t index = 0; index < deletes.size(); ++index) {
        if (!isValidRecordName(deletes[index].name) || !isValidRecordName(deletes[index].zone)) {
            itemErrors[saves.size() + index] = makeCloudError(CloudErrorCode::InvalidArguments, "record name");
            failed = true;
        }
    }

    std::vector<QString> temporaryFiles;
    std::vector<CloudRecord> saved;
    // One item that failed the local checks already dooms the batch, so neither the lock nor the
    // server is needed.
    if (!failed) {
        std::lock_guard lock(m_mutex);
        if (auto unavailable = begin("BEGIN", cancel)) {
            result.error = cancel.isCancelled() ? cancelledError() : *unavailable;
            return result;
        }
        // Ends the call while the transaction is open. A cancel takes precedence over the error
        // passed in, because an interrupted statement reports an error of its own.
        auto abandon = [&](CloudError error) {
            removeFiles(temporaryFiles);
            result.error = *rollbackWith(cancel.isCancelled() ? cancelledError() : std::move(error));
            return result;
        };
        // Assets first: the account's missing ones are uploaded, each once.
        std::map<QString, const QByteArray*> uploads;
        // The map points to bytes inside prepared, which must stay unchanged until the upload loop
        // ends. Two saves with the same content have the same hash and so share one entry.
        for (const auto& save : prepared) {
            for (const auto& [key, asset] : save.assets)
                uploads.emplace(QString::fromLatin1(asset.hash.toHex()), &asset.bytes);
        }
        if (!uploads.empty()) {
            QJsonArray hashes;
            for (const auto& [hash, bytes] : uploads)
                hashes.append(hash);
            PostgresResult missing;
            if (auto error = m_connection->exec("SELECT cloud_api.missing_assets($1)",
                    PostgresParams().json(QJsonDocument(hashes).toJson(QJsonDocument::Compact)), missing, cancel))
                return abandon(*error);
            for (int row = 0; row < PQntuples(missing.get()); ++row) {
                const QString hash = postgresText(missing.get(), row, 0);
                auto upload = uploads.find(hash);
                // There are no bytes to send for a hash that is not part of this request.
                if (upload == uploads.end())
                    continue;
                PostgresResult ignored;
                if (auto error = m_connection->exec("SELECT cloud_api.put_asset($1, $2)",
                        PostgresParams().bytes(QByteArray::fromHex(hash.toLatin1())).bytes(*upload->second), ignored,
                        cancel))
                    return abandon(*error);
            }
        }

        // Keyed by save index, since the zones are handled one after another but the result
        // follows the request's order.
        std::map<std::size_t, QJsonObject> savedRows;
        for (const auto& group : groupByZone(saves, deletes)) {
            QJsonArray saveArray;
            QJsonArray deleteArray;
            for (auto index : group.saves)
                saveArray.append(saveJson(prepared[index]));
            for (auto index : group.deletes)
                deleteArray.append(items[index].name);
            PostgresResult answer;
            auto error = m_connection->exec("SELECT cloud_api.modify_records($1, $2, $3, $4)",
                PostgresParams()
                    .text(group.zone)
                    .json(QJsonDocument(saveArray).toJson(QJsonDocument::Compact))
                    .json(QJsonDocument(deleteArray).toJson(QJsonDocument::Compact))
                    .text(m_device),
                answer, cancel);
            if (error && error->code == CloudErrorCode::ZoneNotFound) {
                // The transaction is spoilt; the zone's items carry the code.
                for (auto index : group.saves)
                    itemErrors[index] = *error;
                for (auto index : group.deletes)
                    itemErrors[index] = *error;
                failed = true;
                break;
            }
            if (error)
                return abandon(*error);
            const QJsonObject reply = QJsonDocument::fromJson(postgresJson(answer.get(), 0, 0)).object();
            // A reply with "errors" lists them by position, first the zone's saves and then its
            // deletes. With saves 0 and 2 and delete 3, position 1 is item 2 and position 2 is
            // item 3.
            if (reply.contains("errors")) {
                failed = true;
                const QJsonArray errors = reply.value("errors").toArray();
                std::vector<std::size_t> order = group.saves;
                order.insert(order.end(), group.deletes.begin(), group.deletes.end());
                std::vector<QJsonObject> serverRows;
                std::vector<QByteArray> hashes;
                for (qsizetype position = 0; position < errors.size() && position < qsizetype(order.size());
                    ++position) {
                    const QJsonObject itemError = errors[position].toObject();
                    // An entry that is null or empty belongs to an item without an error.
                    if (itemError.isEmpty())
                        continue;
                    CloudError itemFailure = makeCloudError(CloudErrorCode(itemError.value("code").toInt(1)));
                    if (itemError.contains("server")) {
                        const QJsonObject row = itemError.value("server").toObject();
                        auto named = postgresAssetHashes(row.value("fields").toObject());
                        hashes.insert(hashes.end(), named.begin(), named.end());
                    }
                    itemErrors[order[position]] = itemFailure;
                    serverRows.push_back(itemError);
                }
                // The conflicts' server records, with their assets as files
                // that last until the call returns.
                std::map<QByteArray, QByteArray> assets;
                // The first pass collected the hashes of all conflicts in this zone, so their
                // assets are read together before the second pass builds the records.
                if (auto unread = readAssets(hashes, assets, cancel))
                    return abandon(*unread);
                for (qsizetype position = 0; position < errors.size() && position < qsizetype(order.size());
                    ++position) {
                    const QJsonObject itemError = errors[position].toObject();
                    if (!itemError.contains("server"))
                        continue;
                    auto server = recordFromJson(itemError.value("server").toObject(), assets, temporaryFiles);
                    if (!server)
                        return abandon(makeCloudError(CloudErrorCode::InternalError, server.error().message));
                    // The slot holds a value here: an entry with "server" is not empty, so the
                    // first pass has filled it.
                    itemErrors[order[position]]->serverRecord = std::move(*server);
                }
                // The statement itself succeeded, so the transaction can still run others. The
                // remaining zones are asked too, so that their errors are reported in the same
                // answer.
                continue;
            }
            const QJsonArray savedArray = reply.value("saved").toArray();
            for (qsizetype position = 0; position < savedArray.size() && position < qsizetype(group.saves.size());
                ++position)
                savedRows.emplace(group.saves[position], savedArray[position].toObject());
        }

        if (!failed) {
            // The last point at which a cancel can still undo the batch.
            if (cancel.isCancelled())
                return abandon(cancelledError());
            // COMMIT gets a token of its own instead of the caller's, so a late cancel does not
            // interrupt it.
            if (auto committed = m_connection->command("COMMIT", {})) {
                if (!m_connection->isUsable())
                    m_connection.reset();
                result.error = committed;
                return result;
            }
            for (std::size_t index = 0; index < saves.size(); ++index) {
                CloudRecord record = saves[index];
                const QJsonObject& row = savedRows[index];
                // The copy now matches the server. Keys left marked as changed would be sent again
                // by saveJson at the next save.
                record.clearChangedKeys();
                // The times arrive as decimal strings, which keep all digits of a 64-bit number.
                record.setSystemFields(row.value("tag").toString(),
                    CloudTimestamp { row.value("created").toString().toLongLong() },
                    CloudTimestamp { row.value("modified").toString().toLongLong() }, m_device);
                saved.push_back(std::move(record));
            }
        } else {
            (void)rollbackWith(CloudError {});
        }
    }

    if (failed) {
        // Atomic: nothing was written; the failing items carry their own
        // code, every other item says that the batch failed.
        CloudError request = makeCloudError(CloudErrorCode::PartialFailure);
        for (std::size_t index = 0; index < items.size(); ++index)
            request.partialErrors.push_back(
                { items[index], itemErrors[index] ? *itemErrors[index] : makeCloudError(CloudErrorCode::BatchRequestFailed) });
        if (perRecord) {
            // Deletes get no callback. The partial errors are in item order, so a save's index
            // finds its own error.
            for (std::size_t index = 0; index < saves.size() && !cancel.isCancelled(); ++index)
                perRecord(items[index], request.partialErrors[index].error);
        }
        // The files go after the callbacks, which may still open the assets of a server record.
        removeFiles(temporaryFiles);
        result.error = std::move(request);
        return result;
    }
    if (perRecord) {
        for (const auto& record : saved) {
            // The batch is committed by now, so a cancel just stops the callbacks and the result
            // still lists all items.
            if (cancel.isCancelled())
                break;
            perRecord(record.recordID(), std::nullopt);
        }
    }
    result.saved = std::move(saved);
    result.deleted = deletes;
    return result;
}

} // namespace Platform
