/*
 * Makes the changes to zones and subscriptions in the server's database and turns records into
 * prepared saves. The modify methods check the names to be saved before the first write, then run
 * their statements one by one and stop at the first failure. They open no transaction, so the
 * caller has to provide one and discard it on an error, or half a request would remain. Preparing
 * saves needs no database and can run before any lock.
 */
#include "LocalCloudEngine.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QUuid>

#include <set>

namespace Platform {

namespace {

CloudError storageError(const Error& error)
{
    CloudError cloud = makeCloudError(CloudErrorCode::InternalError, error.message);
    // LocalCloudDatabase looks at this cause to tell a damaged file from other failures, so it
    // must stay attached.
    cloud.underlying = error;
    return cloud;
}

} // namespace

LocalCloudEngine::LocalCloudEngine(SqliteConnection& connection, QString assetCache)
    : clock([] { return CloudTimestamp { QDateTime::currentMSecsSinceEpoch() }; })
    , m_db(connection)
    , m_assetCache(std::move(assetCache))
{
}

// There are three answers: an error when the query fails, an empty optional when the account has
// no such zone, and otherwise the zone with its epoch and sequence.
Result<std::optional<LocalCloudEngine::Zone>> LocalCloudEngine::zone(const QString& account, const QString& name)
{
    auto statement = m_db.cached("SELECT id, epoch, seq FROM zone WHERE account = ?1 AND name = ?2");
    TOLVAN_TRY(statement);
    auto row = (*statement)->bind(1, account).bind(2, name).step();
    TOLVAN_TRY(row);
    if (!*row)
        return std::optional<Zone>();
    const SqliteRow& found = (*statement)->row();
    return std::optional(Zone { found.integer(0), name, found.text(1), found.integer(2) });
}

CloudModifyResult<QString> LocalCloudEngine::modifyZones(const QString& account, const std::vector<QString>& saves,
    const std::vector<QString>& deletes)
{
    CloudModifyResult<QString> result;
    for (const auto& name : saves) {
        if (!isValidRecordName(name)) {
            result.error = makeCloudError(CloudErrorCode::InvalidArguments, "zone name");
            return result;
        }
    }
    for (const auto& name : saves) {
        // Saving an existing zone changes nothing: it keeps its epoch and sequence, so tokens
        // already given out stay usable, and it is still listed as saved. A new row gets a random
        // epoch, which makes tokens of an earlier zone with that name expire.
        auto statement = m_db.cached(
            "INSERT INTO zone (account, name, epoch, seq) VALUES (?1, ?2, ?3, 0) ON CONFLICT DO NOTHING");
        Status inserted = statement ? stepUntilDone((*statement)
                                          ->bind(1, account)
                                          .bind(2, name)
                                          .bind(3, QUuid::createUuid().toString(QUuid::WithoutBraces)))
                                    : Status(statement.error());
        if (!inserted) {
            result.error = storageError(inserted.error());
            return result;
        }
        result.saved.push_back(name);
    }
    std::vector<std::int64_t> candidates;
    for (const auto& name : deletes) {
        // The asset ids have to be collected before the zone is deleted, because the query finds
        // them through the zone's row. DISTINCT works per zone, so two deleted zones sharing an
        // asset list it twice.
        auto assets = m_db.cached("SELECT DISTINCT ra.asset FROM record_asset ra JOIN zone z ON z.id = ra.zone "
                                   "WHERE z.account = ?1 AND z.name = ?2");
        if (!assets) {
            result.error = storageError(assets.error());
            return result;
        }
        (*assets)->bind(1, account).bind(2, name);
        for (;;) {
            auto row = (*assets)->step();
            if (!row) {
                result.error = storageError(row.error());
                return result;
            }
            if (!*row)
                break;
            candidates.push_back((*assets)->row().integer(0));
        }
        // Deleting a zone that does not exist succeeds too and is listed as deleted. As deletes
        // follow saves, a name in both lists ends up deleted.
        auto statement = m_db.cached("DELETE FROM zone WHERE account = ?1 AND name = ?2");
        Status removed
            = statement ? stepUntilDone((*statement)->bind(1, account).bind(2, name)) : Status(statement.error());
        if (!removed) {
            result.error = storageError(removed.error());
            return result;
        }
        result.deleted.push_back(name);
    }
    // This runs after the last zone is gone, so that references from zones deleted in the same
    // request no longer count.
    if (Status cleaned = removeUnreferencedAssets(account, candidates); !cleaned)
        result.error = storageError(cleaned.error());
    return result;
}

CloudModifyResult<CloudSubscription> LocalCloudEngine::modifySubscriptions(const QString& account,
    const std::vector<CloudSubscription>& saves, const std::vector<QString>& deletes)
{
    CloudModifyResult<CloudSubscription> result;
    for (const auto& subscription : saves) {
        if (!isValidRecordName(subscription.subscriptionID)) {
            result.error = makeCloudError(CloudErrorCode::InvalidArguments, "subscription id");
            return result;
        }
    }
    for (const auto& subscription : saves) {
        // Saving a known ID again replaces its flag instead of failing.
        auto statement = m_db.cached("INSERT INTO subscription (account, id, content_available) VALUES (?1, ?2, ?3) "
                                      "ON CONFLICT (account, id) DO UPDATE SET content_available = excluded.content_available");
        Status saved = statement ? stepUntilDone((*statement)
                                       ->bind(1, account)
                                       .bind(2, subscription.subscriptionID)
                                       .bind(3, std::int64_t(subscription.contentAvailable)))
                                 : Status(statement.error());
        if (!saved) {
            result.error = storageError(saved.error());
            return result;
        }
        result.saved.push_back(subscription);
    }
    for (const auto& id : deletes) {
        auto statement = m_db.cached("DELETE FROM subscription WHERE account = ?1 AND id = ?2");
        Status removed
            = statement ? stepUntilDone((*statement)->bind(1, account).bind(2, id)) : Status(statement.error());
        if (!removed) {
            result.error = storageError(removed.error());
            return result;
        }
        result.deleted.push_back(id);
    }
    return result;
}

Result<bool> LocalCloudEngine::hasContentAvailableSubscription(const QString& account)
{
    auto statement = m_db.cached("SELECT 1 FROM subscription WHERE account = ?1 AND content_available = 1 LIMIT 1");
    TOLVAN_TRY(statement);
    auto row = (*statement)->bind(1, account).step();
    TOLVAN_TRY(row);
    // The selected value does not matter; whether there is a row is the answer.
    return *row;
}

std::optional<CloudError> LocalCloudEngine::prepareSaves(const LocalCloudLimits& limits,
    const std::vector<CloudRecord>& saves, const std::vector<CloudRecordID>& deletes,
    std::vector<PreparedSave>& prepared)
{
    // Saves and deletes count together: with a limit of 10, six saves and five deletes make 11 and
    // are refused, while exactly 10 pass.
    if (qsizetype(saves.size() + deletes.size()) > limits.maximumItems)
        return makeCloudError(CloudErrorCode::LimitExceeded, "too many items");
    // What the request carries: every field of a new record, the changed
    // ones of an update.
    qint64 requestBytes = 0;
    for (const auto& record : saves) {
        for (const auto& key : record.changeTag().isEmpty() ? record.allKeys() : record.changedKeys()) {
            // A removed field is among the changed keys but has no value, so it adds nothing to
            // the size.
            if (const CloudFieldValue* value = record.value(key))
                requestBytes += fieldValueSize(*value);
        }
    }
    if (requestBytes > limits.maximumRequestBytes)
        return makeCloudError(CloudErrorCode::LimitExceeded, "request too large");

    // From here on errors belong to single records. The list gets one entry per save in the same
    // order, so an index names the same item in both.
    prepared.clear();
    prepared.reserve(saves.size());
    for (const auto& record : saves) {
        PreparedSave save;
        // This is a pointer to the caller's record, not a copy, so `saves` must live until the
        // write is done.
        save.record = &record;
        const auto& id = record.recordID();
        bool valid = isValidRecordName(id.name) && isValidRecordName(id.zone) && isValidFieldKey(record.recordType());
        // Both lists are needed: a removed key appears only among the changed ones, and a field of
        // a record may be unchanged.
        for (const auto& key : record.changedKeys())
            valid = valid && isValidFieldKey(key);
        for (const auto& key : record.allKeys())
            valid = valid && isValidFieldKey(key);
        if (!valid)
            save.error = makeCloudError(CloudErrorCode::InvalidArguments, "record name, type or key");
        // Only the files that the save may write are read: every asset of a new
        // record, the changed ones of an update.
        const QStringList sentKeys = record.changeTag().isEmpty() ? record.allKeys() : record.changedKeys();
        for (const auto& key : sentKeys) {
            const CloudFieldValue* value = record.value(key);
            const auto* asset = value ? std::get_if<CloudAssetFile>(value) : nullptr;
            // Once the record has an error, its assets are not read, as the save cannot go through
            // anyway.
            if (!asset || save.error)
                continue;
            QFile file(asset->path);
            if (!file.open(QIODevice::ReadOnly)) {
                save.error = makeCloudError(CloudErrorCode::AssetFileNotFound, "open failed");
                break;
            }
            // The size is checked before reading, so an oversized file is not loaded into memory;
            // a file of exactly the limit passes.
            if (file.size() > limits.maximumAssetBytes) {
                save.error = makeCloudError(CloudErrorCode::InvalidArguments, "asset too large");
                break;
            }
            UploadedAsset uploaded;
            uploaded.bytes = file.readAll();
            // readAll returns the bytes it got and does not report a failure itself, so without
            // this check a cut-off file would be stored as whole.
            if (file.error() != QFileDevice::NoError) {
                save.error = makeCloudError(CloudErrorCode::AssetFileNotFound, "read failed");
                break;
            }
            // The hash is taken from the bytes in memory, so the two agree even if the file
            // changes afterwards.
            uploaded.hash = QCryptographicHash::hash(uploaded.bytes, QCryptographicHash::Sha256);
            save.assets.emplace(key, std::move(uploaded));
        }
        // A save with an error is added as well, which keeps the positions aligned and lets the
        // write report it per item.
        prepared.push_back(std::move(save));
    }
    return std::nullopt;
}

// Goes through modifyZones, so the zone's assets are cleaned up in the same way. The code and
// message are passed on, but not the underlying error.
Status LocalCloudEngine::deleteZone(const QString& account, const QString& zoneName)
{
    auto result = modifyZones(account, {}, { zoneName });
    if (result.error)
        return cloudLayerError(result.error->code, result.error->message);
    return {};
}

} // namespace Platform
