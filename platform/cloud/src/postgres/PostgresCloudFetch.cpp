/*
 * Delivers a zone's changes in batches. Each batch is read together with its assets in one
 * read-only transaction under m_mutex; the lock is then released and the records go to the sink
 * one by one. The loop goes on after the last delivered sequence until nothing is left, and the
 * zone closes with its final token. A cancel is reported through the cancelled flag and the
 * returned error, not through the sink.
 */
#include <Platform/PostgresCloudDatabase.h>

#include "../EachZoneFetch.h"

#include "PostgresConnection.h"
#include "PostgresFields.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace Platform {

namespace {

CloudError cancelledError() { return makeCloudError(CloudErrorCode::OperationCancelled); }

// One batch as read in one snapshot.
struct FetchedBatch {
    QString epoch;
    std::int64_t lastSequence { 0 };
    QJsonArray changes;
    bool moreComing { false };
    std::map<QByteArray, QByteArray> assets;
};

} // namespace

std::optional<CloudError> PostgresCloudDatabase::fetchZoneChanges(const std::vector<CloudZoneFetch>& zones,
    const CloudFetchSink& sink, const CancelToken& cancel)
{
    return fetchEachZone(zones, cancel, [&](const CloudZoneFetch& request, bool& cancelled) {
        return fetchZone(request, sink, cancel, cancelled);
    });
}

std::optional<CloudError> PostgresCloudDatabase::fetchZone(const CloudZoneFetch& request, const CloudFetchSink& sink,
    const CancelToken& cancel, bool& cancelled)
{
    // Without a token the fetch starts after sequence 0 and sends no epoch.
    std::int64_t after = request.token ? request.token->sequence() : 0;
    std::optional<QUuid> epoch;
    auto fail = [&](CloudError error) -> std::optional<CloudError> {
        // Any error that arrives once a cancel was asked for counts as the cancel, so the sink
        // hears of no failure for the zone.
        if (error.code == CloudErrorCode::OperationCancelled || cancel.isCancelled()) {
            cancelled = true;
            return cancelledError();
        }
        if (sink.zoneFetchCompleted)
            sink.zoneFetchCompleted(request.zone, std::nullopt, error);
        return error;
    };
    if (request.token) {
        epoch = QUuid::fromString(request.token->epoch());
        // An epoch that is no valid UUID cannot be sent as one, so the token is treated as
        // expired.
        if (epoch->isNull())
            return fail(makeCloudError(CloudErrorCode::ChangeTokenExpired));
    }
    // limits() takes m_mutex itself, so it has to be called before the lock below.
    const int batchSize = limits().fetchBatchSize;
    for (;;) {
        if (cancel.isCancelled())
            return fail(cancelledError());
        FetchedBatch batch;
        {
            std::lock_guard lock(m_mutex);
            // Each batch and its assets are one snapshot of the zone.
            if (auto begun = begin("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", cancel))
                return fail(*begun);
            PostgresResult answer;
            if (auto error = m_connection->exec("SELECT cloud_api.fetch_changes($1, $2, $3, $4)",
                    PostgresParams().text(request.zone).uuid(epoch).int8(after).int8(batchSize), answer, cancel))
                return fail(*rollbackWith(*error));
            const QJsonObject reply = QJsonDocument::fromJson(postgresJson(answer.get(), 0, 0)).object();
            batch.epoch = reply.value("epoch").toString();
            batch.lastSequence = reply.value("last_seq").toString().toLongLong();
            batch.changes = reply.value("changes").toArray();
            // More entries than the batch size mean that another round is needed. With a size of
            // 100, a reply of 101 loses its last entry and sets moreComing; a reply of exactly 100
            // ends the zone.
            if (batch.changes.size() > batchSize) {
                batch.moreComing = true;
                while (batch.changes.size() > batchSize)
                    batch.changes.removeLast();
            }
            // Collected after the cut, so no assets are loaded for entries that were dropped.
            std::vector<QByteArray> hashes;
            for (const auto& change : batch.changes) {
                auto named = postgresAssetHashes(change.toObject().value("fields").toObject());
                hashes.insert(hashes.end(), named.begin(), named.end());
            }
            if (auto unread = readAssets(hashes, batch.assets, cancel))
                return fail(*rollbackWith(*unread));
            if (auto committed = m_connection->command("COMMIT", cancel))
                return fail(*rollbackWith(*committed));
        }
        // The next round sends the epoch the server just answered with, also when the fetch began
        // without a token.
        epoch = QUuid::fromString(batch.epoch);

        std::int64_t lastDelivered = after;
        for (const auto& entry : batch.changes) {
            if (cancel.isCancelled())
                return fail(cancelledError());
            const QJsonObject change = entry.toObject();
            lastDelivered = change.value("seq").toString().toLongLong();
            const CloudRecordID id { change.value("name").toString(), change.value("zone").toString() };
            if (change.value("deleted").toBool()) {
                if (sink.recordDeleted)
                    sink.recordDeleted(id, change.value("type").toString());
                continue;
            }
            std::vector<QString> files;
            auto record = recordFromJson(change, batch.assets, files);
            if (!record) {
                // A record that fails halfway may already have created files. Records delivered
                // before it stay delivered.
                for (const auto& file : files)
                    QFile::remove(file);
                return fail(makeCloudError(CloudErrorCode::InternalError, record.error().message));
            }
            if (sink.recordChanged)
                sink.recordChanged(*record);
            // A fetched asset lives only until its record's callback returns.
            for (const auto& file : files)
                QFile::remove(file);
        }
        // A cancel during the last callback holds the token back, so a later fetch from the
        // previous token repeats this batch.
        if (cancel.isCancelled())
            return fail(cancelledError());
        if (batch.moreComing) {
            // Continues from the last entry kept, not from last_seq, or the dropped ones would be
            // skipped. With a batch size of 2 and sequences 5, 8, 9, the 9 is dropped and the next
            // round asks for changes after 8.
            after = lastDelivered;
            if (sink.tokensUpdated)
                sink.tokensUpdated(request.zone, ServerChangeToken(batch.epoch, after));
            continue;
        }
        // The final token takes the server's last_seq, which is there even when the batch was
        // empty.
        if (sink.zoneFetchCompleted)
            sink.zoneFetchCompleted(request.zone, ServerChangeToken(batch.epoch, batch.lastSequence), std::nullopt);
        return std::nullopt;
    }
}

} // namespace Platform
