/*
 * Stands between a caller and a real cloud database or container and makes chosen calls fail, wait
 * or lose their reply. A database request first takes the faults that match it, waits out their
 * delays, and then answers with a failure or goes on to the inner database. The container hands
 * out one such database and wraps change callbacks, so that notices can be dropped, delayed or
 * repeated. Locks on the fault list and the settings are released before any waiting or inner
 * call, so a slow request does not hold up another thread.
 */
#include "FaultInjectingCloudDatabase.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace Platform {

namespace {

using namespace std::chrono_literals;

CloudError requestError(const CloudFault& fault)
{
    CloudError error = makeCloudError(fault.code);
    error.retryAfter = fault.retryAfter;
    return error;
}

// Per-item errors for an atomic request: the named record fails, the rest 22.
CloudError itemErrors(const CloudFault& fault, const std::vector<CloudRecordID>& items)
{
    // Keeps one error per item in the order of `items`, which modifyRecords() relies on to pair
    // errors with saves by index. With saves A and B, a delete of C and a fault on B, B gets the
    // fault's error, A and C get BatchRequestFailed. A fault without a record name gives that code
    // to all of them.
    CloudError request = makeCloudError(CloudErrorCode::PartialFailure);
    for (const auto& item : items) {
        if (fault.recordName && item.name == *fault.recordName) {
            CloudError error = makeCloudError(fault.kind == CloudFault::Kind::ServerRecordChanged
                    ? CloudErrorCode::ServerRecordChanged
                    : fault.code);
            error.retryAfter = fault.retryAfter;
            if (fault.kind == CloudFault::Kind::ServerRecordChanged)
                error.serverRecord = fault.serverRecord;
            request.partialErrors.push_back({ item, std::move(error) });
        } else {
            request.partialErrors.push_back({ item, makeCloudError(CloudErrorCode::BatchRequestFailed) });
        }
    }
    return request;
}

// Gives the first fault of the kind, or null. The pointer leads into the caller's vector, so it
// holds only while that vector lives unchanged.
const CloudFault* find(const std::vector<CloudFault>& faults, CloudFault::Kind kind)
{
    for (const auto& fault : faults) {
        if (fault.kind == kind)
            return &fault;
    }
    return nullptr;
}

template<typename T>
CloudModifyResult<T> failed(CloudError error)
{
    return { {}, {}, std::move(error) };
}

} // namespace

FaultInjectingCloudDatabase::FaultInjectingCloudDatabase(std::shared_ptr<CloudDatabase> inner)
    : m_inner(std::move(inner))
{
}

void FaultInjectingCloudDatabase::addFault(CloudFault fault)
{
    std::lock_guard lock(m_mutex);
    m_faults.push_back(std::move(fault));
}

int FaultInjectingCloudDatabase::callCount() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// Counts the call and copies out the faults that match it, in the order they were added. A call is
// counted even when nothing fires, so callNumber 3 means the third request of any operation. A
// fault with a record name can fire only where the caller passes names, which modifyRecords()
// alone does.
std::vector<CloudFault> FaultInjectingCloudDatabase::take(CloudOperation operation, const std::vector<QString>& names)
{
    std::lock_guard lock(m_mutex);
    const int call = ++m_calls;
    std::vector<CloudFault> firing;
    for (auto it = m_faults.begin(); it != m_faults.end();) {
        const bool matches = (!it->operation || *it->operation == operation)
            && (!it->callNumber || *it->callNumber == call)
            && (!it->recordName || std::find(names.begin(), names.end(), *it->recordName) != names.end());
        if (!matches) {
            ++it;
            continue;
        }
        firing.push_back(*it);
        // With times 2 the first match lowers it to 1 and the second erases the fault; 0 is
        // neither lowered nor erased and so goes on firing. A fault taken by a request that does
        // not act on its kind is used up all the same.
        if (it->times == 1) {
            it = m_faults.erase(it);
        } else {
            if (it->times > 1)
                --it->times;
            ++it;
        }
    }
    return firing;
}

// Delays add up: two of 20 ms hold the request for about 40 ms. The request error is looked for
// after them, so a Delay and a RequestError on one call make a late failure. No value means the
// request may go on.
std::optional<CloudError> FaultInjectingCloudDatabase::waitOutDelays(std::vector<CloudFault>& faults,
    const CancelToken& cancel)
{
    for (const auto& fault : faults) {
        if (fault.kind != CloudFault::Kind::Delay)
            continue;
        const auto end = std::chrono::steady_clock::now() + fault.delay;
        while (std::chrono::steady_clock::now() < end) {
            if (cancel.isCancelled())
                return makeCloudError(CloudErrorCode::OperationCancelled);
            // The 5 ms slice bounds how long a cancel goes unnoticed. If the end passes between
            // the loop's check and this line, the remainder is negative and sleep_for() returns at
            // once.
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(5ms,
                end - std::chrono::steady_clock::now()));
        }
    }
    if (const CloudFault* fault = find(faults, CloudFault::Kind::RequestError))
        return requestError(*fault);
    return std::nullopt;
}

CloudModifyResult<QString> FaultInjectingCloudDatabase::modifyZones(const std::vector<QString>& saves,
    const std::vector<QString>& deletes, const CancelToken& cancel)
{
    auto faults = take(CloudOperation::ModifyZones, {});
    if (auto error = waitOutDelays(faults, cancel))
        return failed<QString>(*error);
    auto result = m_inner->modifyZones(saves, deletes, cancel);
    // The inner call has already run, so the change is in place although the caller sees a network
    // failure. An error of the inner database's own is returned instead of the injected one.
    if (!result.error && find(faults, CloudFault::Kind::CommittedReplyLost))
        return failed<QString>(makeCloudError(CloudErrorCode::NetworkFailure));
    return result;
}

CloudModifyResult<CloudSubscription> FaultInjectingCloudDatabase::modifySubscriptions(
    const std::vector<CloudSubscription>& saves, const std::vector<QString>& deletes, const CancelToken& cancel)
{
    auto faults = take(CloudOperation::ModifySubscriptions, {});
    if (auto error = waitOutDelays(faults, cancel))
        return failed<CloudSubscription>(*error);
    auto result = m_inner->modifySubscriptions(saves, deletes, cancel);
    if (!result.error && find(faults, CloudFault::Kind::CommittedReplyLost))
        return failed<CloudSubscription>(makeCloudError(CloudErrorCode::NetworkFailure));
    return result;
}

std::optional<CloudError> FaultInjectingCloudDatabase::fetchZoneChanges(const std::vector<CloudZoneFetch>& zones,
    const CloudFetchSink& sink, const CancelToken& cancel)
{
    auto faults = take(CloudOperation::FetchZoneChanges, {});
    if (auto error = waitOutDelays(faults, cancel))
        return error;
    const CloudFault* stop = find(faults, CloudFault::Kind::FetchFailsAfterBatch);
    if (!stop)
        return m_inner->fetchZoneChanges(zones, sink, cancel);

    // Pass batches through until the k-th token, then stop the inner fetch
    // and answer the fault instead of anything further.
    CancelToken inner = cancel.child();
    int batches = 0;
    // With afterBatches 0 the inner fetch is never started, and the failure is put on the first
    // zone asked for.
    bool stopped = stop->afterBatches == 0;
    QString stoppedZone = zones.empty() ? QString() : zones.front().zone;
    CloudFetchSink filtered;
    filtered.recordChanged = [&](const CloudRecord& record) {
        if (!stopped && sink.recordChanged)
            sink.recordChanged(record);
    };
    filtered.recordDeleted = [&](const CloudRecordID& id, const QString& type) {
        if (!stopped && sink.recordDeleted)
            sink.recordDeleted(id, type);
    };
    filtered.tokensUpdated = [&](const QString& zone, const ServerChangeToken& token) {
        // The inner fetch may hand over more before it notices the cancel; this check, like those
        // in the other callbacks, keeps that from the caller.
        if (stopped)
            return;
        if (sink.tokensUpdated)
            sink.tokensUpdated(zone, token);
        // The count runs over all zones of the fetch. With afterBatches 2 the second token is
        // still passed on above and only then does the fetch stop, so the caller holds a token for
        // everything it received.
        if (++batches >= stop->afterBatches) {
            stopped = true;
            stoppedZone = zone;
            inner.cancel();
        }
    };
    filtered.zoneFetchCompleted = [&](const QString& zone, const std::optional<ServerChangeToken>& token,
                                      const std::optional<CloudError>& error) {
        // Once stopped, a zone's completion is swallowed, so the caller does not hear of the
        // cancel made here.
        if (!stopped && sink.zoneFetchCompleted)
            sink.zoneFetchCompleted(zone, token, error);
    };
    std::optional<CloudError> innerError;
    // The filtering callbacks refer to locals of this function, so the inner fetch must not call
    // them after it returns.
    if (!stopped)
        innerError = m_inner->fetchZoneChanges(zones, filtered, inner);
    if (!stopped)
        return innerError; // the fetch ended before batch k
    // The inner fetch's own answer is ignored after a stop, as it was cut short on purpose. The
    // caller's token is asked instead, and a real cancel wins over the injected fault.
    if (cancel.isCancelled())
        return makeCloudError(CloudErrorCode::OperationCancelled);
    CloudError error = requestError(*stop);
    if (!stop->zoneLevel)
        return error;
    if (sink.zoneFetchCompleted)
        sink.zoneFetchCompleted(stoppedZone, std::nullopt, error);
    // A zone-level failure is told twice: to the sink as the zone's completion without a token,
    // and in the answer as a partial error whose record ID has an empty name and the zone.
    CloudError partial = makeCloudError(CloudErrorCode::PartialFailure);
    partial.partialErrors.push_back({ CloudRecordID { {}, stoppedZone }, error });
    return partial;
}

CloudRecordsResult FaultInjectingCloudDatabase::modifyRecords(const std::vector<CloudRecord>& saves,
    const std::vector<CloudRecordID>& deletes, const PerRecordCallback& perRecord, const CancelToken& cancel)
{
    std::vector<QString> names;
    std::vector<CloudRecordID> items;
    for (const auto& record : saves) {
        names.push_back(record.recordID().name);
        items.push_back(record.recordID());
    }
    for (const auto& id : deletes) {
        names.push_back(id.name);
        items.push_back(id);
    }
    auto faults = take(CloudOperation::ModifyRecords, names);
    if (auto error = waitOutDelays(faults, cancel))
        return { {}, {}, *error };
    // An ItemError goes before a ServerRecordChanged when both fire on one call.
    const CloudFault* item = find(faults, CloudFault::Kind::ItemError);
    if (!item)
        item = find(faults, CloudFault::Kind::ServerRecordChanged);
    if (item) {
        CloudError error = itemErrors(*item, items);
        if (perRecord) {
            // Saves come first in `items`, so one index fits the saves, the items and the partial
            // errors. Deletes get no callback and appear only in the returned error.
            for (std::size_t index = 0; index < saves.size(); ++index)
                perRecord(items[index], error.partialErrors[index].error);
        }
        return { {}, {}, std::move(error) };
    }
    if (find(faults, CloudFault::Kind::CommittedReplyLost)) {
        // The inner write gets an empty callback; otherwise the caller would learn per record of a
        // success whose reply is meant to be lost.
        auto written = m_inner->modifyRecords(saves, deletes, {}, cancel);
        if (written.error)
            return written;
        return { {}, {}, makeCloudError(CloudErrorCode::NetworkFailure) };
    }
    return m_inner->modifyRecords(saves, deletes, perRecord, cancel);
}

// Relies on m_inner being declared before m_database: the database is built from the member, since
// the parameter has been moved from by then.
FaultInjectingCloudContainer::FaultInjectingCloudContainer(std::shared_ptr<CloudContainer> inner)
    : m_inner(std::move(inner))
    , m_database(std::make_shared<FaultInjectingCloudDatabase>(m_inner->privateDatabase()))
    , m_notices(std::make_shared<NoticeState>())
{
}

void FaultInjectingCloudContainer::setAccountStatus(std::optional<CloudAccountStatus> status)
{
    std::lock_guard lock(m_mutex);
    m_status = status;
}

void FaultInjectingCloudContainer::setNotices(Notices mode, std::chrono::milliseconds delay, int repeat)
{
    // Replaces all three settings at once, so an argument left out goes back to its default. A
    // notice already being handled keeps the settings it copied.
    std::lock_guard lock(m_notices->mutex);
    m_notices->settings = NoticeSettings { mode, delay, repeat };
}

std::optional<QString> FaultInjectingCloudContainer::identityToken() const { return m_inner->identityToken(); }

void FaultInjectingCloudContainer::accountStatus(
    std::function<void(CloudAccountStatus, const std::optional<CloudError>&)> callback)
{
    std::optional<CloudAccountStatus> status;
    {
        // Copied out so that the callback runs without the lock and may itself call
        // setAccountStatus(). A set status is answered before this method returns; none leaves the
        // answer to the inner container.
        std::lock_guard lock(m_mutex);
        status = m_status;
    }
    if (status)
        callback(*status, std::nullopt);
    else
        m_inner->accountStatus(std::move(callback));
}

std::shared_ptr<CloudDatabase> FaultInjectingCloudContainer::privateDatabase() { return m_database; }

namespace {

// Whether a registration still takes notices. A delivery holds the lock, so
// once `end` returns none runs any more (a receiver must not end its own
// registration from inside its callback).
struct RegistrationLife {
    std::mutex mutex;
    // Atomic because waitUnlessEnded() reads it without taking the mutex.
    std::atomic<bool> ended { false };

    void end()
    {
        std::lock_guard lock(mutex);
        ended = true;
    }
    void deliver(const std::function<void()>& onChange, int times)
    {
        std::lock_guard lock(mutex);
        // As end() needs the same lock, a run of repeats is delivered whole or not at all.
        for (int index = 0; index < times && !ended; ++index)
            onChange();
    }
};

// Ends its life before the inner registration, so a notice that is waiting
// out its delay on the inner notice thread is dropped at once rather than
// delivered while (or after) the registration goes.
class FaultInjectingRegistration final : public CloudNotificationRegistration {
public:
    explicit FaultInjectingRegistration(std::shared_ptr<RegistrationLife> life)
        : m_life(std::move(life))
    {
    }
    ~FaultInjectingRegistration() override
    {
        m_life->end();
        m_inner.reset();
    }
    void setInner(std::unique_ptr<CloudNotificationRegistration> inner) { m_inner = std::move(inner); }

private:
    std::shared_ptr<RegistrationLife> m_life;
    std::unique_ptr<CloudNotificationRegistration> m_inner;
};

// Sleeps in short slices so an ended registration is seen promptly; false
// when it ended before the delay was over.
bool waitUnlessEnded(std::chrono::milliseconds delay, const std::atomic<bool>& ended)
{
    // A delay of 12 ms sleeps for about 5, 5 and 2 ms. A zero delay returns true at once unless
    // the registration has ended already.
    constexpr std::chrono::milliseconds kSlice { 5 };
    const auto until = std::chrono::steady_clock::now() + delay;
    while (!ended.load()) {
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, kSlice));
    }
    return false;
}

} // namespace

std::unique_ptr<CloudNotificationRegistration> FaultInjectingCloudContainer::registerForChangeNotifications(
    std::function<void()> onChange, std::function<void(const CloudError&)> onFailure)
{
    // Made before the inner registration, so a notice that comes while that is still being set up
    // already has a life to check.
    auto life = std::make_shared<RegistrationLife>();
    // Runs on the inner container's notice thread; a delay holds that thread,
    // which keeps notices in order.
    auto wrapped = [state = m_notices, life, onChange = std::move(onChange)] {
        // Raised before the settings are read, while `settled` follows once the notice is dealt
        // with, dropped ones included. A test can therefore wait for the two to be equal.
        ++state->heard;
        NoticeSettings now;
        {
            std::lock_guard lock(state->mutex);
            now = state->settings;
        }
        switch (now.mode) {
        case Notices::Pass:
            life->deliver(onChange, 1);
            break;
        case Notices::Drop:
            break;
        case Notices::Delay:
            // The registration can still end between this wait and the delivery, so deliver()
            // checks again under its lock.
            if (waitUnlessEnded(now.delay, life->ended))
                life->deliver(onChange, 1);
            break;
        case Notices::Repeat:
            life->deliver(onChange, now.repeat);
            break;
        }
        ++state->settled;
    };
    auto registration = std::make_unique<FaultInjectingRegistration>(life);
    registration->setInner(m_inner->registerForChangeNotifications(std::move(wrapped), std::move(onFailure)));
    return registration;
}

} // namespace Platform
