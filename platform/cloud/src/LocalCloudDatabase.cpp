/*
 * Carries out cloud requests on the embedded server's SQLite file. A request takes the server's
 * mutex, brings the current file into use, and works in a transaction that a cancel can interrupt;
 * the methods ending in Once make a single attempt, and their callers repeat it once after
 * replacing a damaged file. Record writes prepare their data before the lock and report to
 * callbacks after it. Fetches take the lock anew for each batch, so writers get a turn in between.
 */
#include "LocalCloudDatabase.h"

#include "EachZoneFetch.h"

#include "LocalCloudEngine.h"
#include "LocalCloudServerFile.h"
#include <Platform/SqliteConnection.h>
#include <Platform/SqliteRows.h>
#include <Platform/SqliteTransaction.h>

#include <QFile>

#include <sqlite3.h>

namespace Platform {

namespace {

using namespace std::chrono_literals;

CloudError cancelledError() { return makeCloudError(CloudErrorCode::OperationCancelled); }

// A storage failure as the sync sees it: a file kept busy by another writer
// past the busy timeout is transient, anything else is the server's fault.
CloudError storageError(const Error& error)
{
    // SQLite keeps the primary code in the low byte of an extended one: SQLITE_BUSY_SNAPSHOT is
    // 517, and 517 & 0xff gives 5, SQLITE_BUSY. Errors of another domain count as SQLITE_OK here
    // and so end up as InternalError.
    const int primary = error.domain() == ErrorDomain::Sqlite ? error.code() & 0xff : SQLITE_OK;
    CloudError cloud = (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        ? makeCloudError(CloudErrorCode::ZoneBusy, error.message)
        : makeCloudError(CloudErrorCode::InternalError, error.message);
    if (cloud.code == CloudErrorCode::ZoneBusy)
        cloud.retryAfter = 1000ms;
    cloud.underlying = error;
    return cloud;
}

// An interrupted statement fails like a broken one, so the token is asked first; otherwise a
// cancel would reach the caller as a storage error.
CloudError failureOf(const Error& error, const CancelToken& cancel)
{
    return cancel.isCancelled() ? cancelledError() : storageError(error);
}

void removeFiles(const std::vector<QString>& files)
{
    for (const auto& file : files)
        QFile::remove(file);
}

} // namespace

LocalCloudDatabase::LocalCloudDatabase(std::shared_ptr<LocalCloudServer> server, QString account, QString device)
    : m_server(std::move(server))
    , m_account(std::move(account))
    , m_device(std::move(device))
{
}

// Zones and subscriptions are written the same way: one write transaction
// that a cancel interrupts, the engine's change, and a commit only when the
// change succeeded and no cancel came in the meantime.
template<typename Item, typename Change>
CloudModifyResult<Item> LocalCloudDatabase::writeSmallChange(const CancelToken& cancel, Change change)
{
    CloudModifyResult<Item> result;
    if (cancel.isCancelled()) {
        result.error = cancelledError();
        return result;
    }
    // The lock spans both attempts, so no other request gets in between replacing the file and
    // repeating the change.
    std::lock_guard lock(m_server->m_mutex);
    if (Status current = m_server->useCurrentFile(); !current) {
        result.error = failureOf(current.error(), cancel);
        return result;
    }
    // A damaged file is replaced once and the change made on the fresh one.
    for (int attempt = 0;; ++attempt) {
        std::optional<Error> damage;
        result = writeSmallChangeOnce<Item>(cancel, change, damage);
        // Attempt 0 repeats only if damage was found and the file was really replaced; attempt 1
        // returns whatever it got, so the loop ends after two rounds at most.
        if (!damage || attempt > 0 || !m_server->replaceIfDamaged(*damage))
            return result;
    }
}

template<typename Item, typename Change>
CloudModifyResult<Item> LocalCloudDatabase::writeSmallChangeOnce(const CancelToken& cancel, Change& change,
    std::optional<Error>& damage)
{
    CloudModifyResult<Item> result;
    // The hook takes the connection of this attempt and is local to it, because the next attempt
    // may work on a fresh file.
    auto hook = cancel.installHook([connection = m_server->m_connection.get()] { connection->interrupt(); });
    SqliteTransaction transaction(*m_server->m_connection);
    auto fail = [&](const Error& error) {
        if (isDamagedServerFileError(error))
            damage = error;
        return CloudModifyResult<Item> { {}, {}, failureOf(error, cancel) };
    };
    if (Status begun = transaction.begin(); !begun)
        return fail(begun.error());
    result = change(*m_server->m_engine);
    // A cancel that arrives after the last statement interrupts nothing, so it has to be checked
    // before the commit.
    if (!result.error && cancel.isCancelled())
        result.error = cancelledError();
    if (result.error) {
        // Storage failures from the engine carry their cause in `underlying`. Refusals such as an
        // invalid zone name carry none and so cannot cause the file to be replaced.
        if (result.error->underlying && isDamagedServerFileError(*result.error->underlying))
            damage = *result.error->underlying;
        // Without a commit nothing was written, so items that the engine had already listed as
        // done must not reach the caller.
        result.saved.clear();
        result.deleted.clear();
        return result;
    }
    if (Status committed = transaction.commit(); !committed)
        return fail(committed.error());
    return result;
}

CloudModifyResult<QString> LocalCloudDatabase::modifyZones(const std::vector<QString>& saves,
    const std::vector<QString>& deletes, const CancelToken& cancel)
{
    // The change may run twice, so it takes the engine as an argument and leaves the request's
    // lists untouched.
    return writeSmallChange<QString>(
        cancel, [&](LocalCloudEngine& engine) { return engine.modifyZones(m_account, saves, deletes); });
}

CloudModifyResult<CloudSubscription> LocalCloudDatabase::modifySubscriptions(
    const std::vector<CloudSubscription>& saves, const std::vector<QString>& deletes, const CancelToken& cancel)
{
    return writeSmallChange<CloudSubscription>(
        cancel, [&](LocalCloudEngine& engine) { return engine.modifySubscriptions(m_account, saves, deletes); });
}

CloudRecordsResult LocalCloudDatabase::modifyRecords(const std::vector<CloudRecord>& saves,
    const std::vector<CloudRecordID>& deletes, const PerRecordCallback& perRecord, const CancelToken& cancel)
{
    CloudRecordsResult result;
    if (cancel.isCancelled()) {
        result.error = cancelledError();
        return result;
    }
    // Asset files are read and hashed before the lock is taken, so slow files do not hold up other
    // requests. The prepared saves point into `saves`, which has to outlive them.
    std::vector<LocalCloudEngine::PreparedSave> prepared;
    if (auto requestError = LocalCloudEngine::prepareSaves(m_server->limits(), saves, deletes, prepared)) {
        result.error = std::move(requestError);
        return result;
    }

    LocalCloudEngine::WriteOutcome outcome;
    bool notify = false;
    std::function<void(const QString&, const QString&, const QString&)> observer;
    {
        std::lock_guard lock(m_server->m_mutex);
        if (Status current = m_server->useCurrentFile(); !current) {
            result.error = failureOf(current.error(), cancel);
            return result;
        }
        // A damaged file is replaced once and the request made of the fresh one.
        for (int attempt = 0;; ++attempt) {
            std::optional<Error> damage;
            auto failure = writeRecordsOnce(prepared, deletes, cancel, outcome, notify, observer, damage);
            // No failure does not yet mean success: a batch refused because of its items also ends
            // the loop, with outcome.failed set.
            if (!failure)
                break;
            if (damage && attempt == 0 && m_server->replaceIfDamaged(*damage)) {
                // What the first attempt left behind is cleared; the prepared saves are used again
                // without reading the asset files a second time.
                outcome = {};
                notify = false;
                continue;
            }
            result.error = std::move(failure);
            return result;
        }
    }

    if (outcome.failed) {
        // Atomic: nothing was written; the failing items carry their own
        // code, every other item says that the batch failed.
        CloudError request = makeCloudError(CloudErrorCode::PartialFailure);
        std::vector<CloudRecordID> items;
        for (const auto& save : saves)
            items.push_back(save.recordID());
        // Saves come first and deletes after them, the order that itemErrors is indexed by. With
        // two saves and one delete, index 2 is the delete.
        items.insert(items.end(), deletes.begin(), deletes.end());
        for (std::size_t index = 0; index < items.size(); ++index) {
            const auto& itemError = index < outcome.itemErrors.size() ? outcome.itemErrors[index] : std::nullopt;
            request.partialErrors.push_back(
                { items[index], itemError ? *itemError : makeCloudError(CloudErrorCode::BatchRequestFailed) });
        }
        if (perRecord) {
            // The bound is the number of saves, so deletes get no callback; their errors stand in
            // partialErrors alone.
            for (std::size_t index = 0; index < saves.size() && !cancel.isCancelled(); ++index)
                perRecord(items[index], request.partialErrors[index].error);
        }
        removeFiles(outcome.temporaryFiles);
        result.error = std::move(request);
        return result;
    }

    if (perRecord) {
        for (const auto& saved : outcome.saved) {
            // The commit is already done, so a cancel here just ends the callbacks; the result
            // still reports success with the whole saved list.
            if (cancel.isCancelled())
                break;
            perRecord(saved.recordID(), std::nullopt);
        }
    }
    if (notify && observer) {
        std::vector<QString> zones = outcome.changedZones;
        // unique drops neighbouring duplicates only, hence the sort: zones b, a, b become a, b,
        // and the observer is called twice instead of three times.
        std::sort(zones.begin(), zones.end());
        zones.erase(std::unique(zones.begin(), zones.end()), zones.end());
        for (const auto& zone : zones)
            observer(m_account, zone, m_device);
    }
    result.saved = std::move(outcome.saved);
    result.deleted = std::move(outcome.deleted);
    return result;
}

std::optional<CloudError> LocalCloudDatabase::writeRecordsOnce(std::vector<LocalCloudEngine::PreparedSave>& prepared,
    const std::vector<CloudRecordID>& deletes, const CancelToken& cancel, LocalCloudEngine::WriteOutcome& outcome,
    bool& notify, std::function<void(const QString&, const QString&, const QString&)>& observer,
    std::optional<Error>& damage)
{
    auto hook = cancel.installHook([connection = m_server->m_connection.get()] { connection->interrupt(); });
    SqliteTransaction transaction(*m_server->m_connection);
    auto fail = [&](const Error& error) {
        if (isDamagedServerFileError(error))
            damage = error;
        return failureOf(error, cancel);
    };
    if (Status begun = transaction.begin(); !begun)
        return fail(begun.error());
    auto written = m_server->m_engine->writeRecords(m_account, m_device, prepared, deletes);
    if (!written)
        return fail(written.error());
    outcome = std::move(*written);
    // The transaction is left uncommitted and no failure is returned; modifyRecords builds the
    // per-item errors from the outcome.
    if (outcome.failed)
        return std::nullopt;
    // The temporary files must go here, because the caller sees just the cancel and does not look
    // at the outcome any more.
    if (cancel.isCancelled()) {
        removeFiles(outcome.temporaryFiles);
        return cancelledError();
    }
    if (!outcome.changedZones.empty()) {
        auto subscribed = m_server->m_engine->hasContentAvailableSubscription(m_account);
        // A failed lookup counts as no subscription: the notice is dropped, but the write is still
        // committed.
        notify = subscribed && *subscribed;
    }
    if (Status committed = transaction.commit(); !committed)
        return fail(committed.error());
    // Copied under the lock so that modifyRecords can call it after releasing the lock.
    observer = m_server->m_commitObserver;
    return std::nullopt;
}

std::optional<CloudError> LocalCloudDatabase::fetchZoneChanges(const std::vector<CloudZoneFetch>& zones,
    const CloudFetchSink& sink, const CancelToken& cancel)
{
    return fetchEachZone(zones, cancel, [&](const CloudZoneFetch& request, bool& cancelled) {
        return fetchZone(request, sink, cancel, cancelled);
    });
}

std::variant<LocalCloudDatabase::BatchRead, CloudError> LocalCloudDatabase::readBatchOnce(const QString& zoneName,
    std::int64_t after, const std::optional<QString>& epoch, const CancelToken& cancel, std::optional<Error>& damage)
{
    auto fail = [&](const Error& error) {
        if (isDamagedServerFileError(error))
            damage = error;
        return failureOf(error, cancel);
    };
    auto hook = cancel.installHook([connection = m_server->m_connection.get()] { connection->interrupt(); });
    // Each batch is one snapshot of the zone.
    SqliteTransaction transaction(*m_server->m_connection);
    if (Status begun = transaction.beginRead(); !begun)
        return fail(begun.error());
    auto zone = m_server->m_engine->zone(m_account, zoneName);
    if (!zone)
        return fail(zone.error());
    if (!*zone)
        return makeCloudError(CloudErrorCode::ZoneNotFound);
    // Sequence numbers mean something within one epoch only. A zone deleted and created again
    // under the same name has a new epoch, so an old position must not be used on it. Without an
    // epoch, as in a first fetch, there is nothing to compare.
    if (epoch && *epoch != (*zone)->epoch)
        return makeCloudError(CloudErrorCode::ChangeTokenExpired);
    auto batch = m_server->m_engine->readBatch(**zone, after);
    if (!batch)
        return fail(batch.error());
    (void)transaction.commit();
    return BatchRead { (*zone)->epoch, std::move(*batch) };
}

std::optional<CloudError> LocalCloudDatabase::fetchZone(const CloudZoneFetch& request, const CloudFetchSink& sink,
    const CancelToken& cancel, bool& cancelled)
{
    // Without a token the fetch starts at 0, before the first change.
    std::int64_t after = request.token ? request.token->sequence() : 0;
    std::optional<QString> epoch = request.token ? std::optional(request.token->epoch()) : std::nullopt;
    auto fail = [&](CloudError error) -> std::optional<CloudError> {
        // A cancel is passed on through the flag and ends the whole fetch, so the sink gets no
        // completion for this zone. Other errors complete the zone without a token.
        if (error.code == CloudErrorCode::OperationCancelled) {
            cancelled = true;
            return error;
        }
        if (sink.zoneFetchCompleted)
            sink.zoneFetchCompleted(request.zone, std::nullopt, error);
        return error;
    };
    bool replacedDamage = false;
    for (;;) {
        if (cancel.isCancelled())
            return fail(cancelledError());
        BatchRead read;
        {
            // The lock covers one batch and is released before the sink is called, which lets a
            // callback make requests of its own.
            std::lock_guard lock(m_server->m_mutex);
            if (Status current = m_server->useCurrentFile(); !current)
                return fail(failureOf(current.error(), cancel));
            std::optional<Error> damage;
            auto answer = readBatchOnce(request.zone, after, epoch, cancel, damage);
            // A damaged file is replaced once and the batch read from the
            // fresh one, which holds no zone yet.
            if (damage && !replacedDamage && m_server->replaceIfDamaged(*damage)) {
                // Set for the rest of this zone's fetch, so later damage is reported instead of
                // replacing the file again.
                replacedDamage = true;
                damage.reset();
                answer = readBatchOnce(request.zone, after, epoch, cancel, damage);
            }
            if (auto* error = std::get_if<CloudError>(&answer))
                return fail(*error);
            read = std::move(std::get<BatchRead>(answer));
        }
        const QString& zoneEpoch = read.epoch;
        // From the first batch on the epoch is pinned. If the zone is recreated between two
        // batches, the next read ends with ChangeTokenExpired instead of mixing two zones.
        epoch = zoneEpoch;
        LocalCloudEngine::FetchBatch& batch = read.batch;
        bool stopped = false;
        // After a cancel the loop runs on without callbacks, since the files of the remaining
        // changes still have to be removed.
        for (auto& change : batch.changes) {
            if (!stopped && cancel.isCancelled())
                stopped = true;
            if (!stopped) {
                if (change.record && sink.recordChanged)
                    sink.recordChanged(*change.record);
                else if (!change.record && sink.recordDeleted)
                    sink.recordDeleted(change.recordID, change.recordType);
            }
            // A fetched asset lives only until its record's callback returns.
            removeFiles(change.assetFiles);
        }
        // This also catches a cancel made during the last callback, before a token is handed out
        // that would move the caller past this batch.
        if (stopped || cancel.isCancelled())
            return fail(cancelledError());
        if (batch.moreComing) {
            // The next batch starts behind the last change delivered: after sequences 4, 7 and 9
            // it reads from 9, and the token given out resumes there. moreComing therefore
            // requires a batch that is not empty.
            after = batch.changes.back().sequence;
            if (sink.tokensUpdated)
                sink.tokensUpdated(request.zone, ServerChangeToken(zoneEpoch, after));
            continue;
        }
        // The final token takes the zone's own sequence, which also works when the batch holds no
        // change.
        if (sink.zoneFetchCompleted)
            sink.zoneFetchCompleted(request.zone, ServerChangeToken(zoneEpoch, batch.zoneSequence), std::nullopt);
        return std::nullopt;
    }
}

} // namespace Platform
