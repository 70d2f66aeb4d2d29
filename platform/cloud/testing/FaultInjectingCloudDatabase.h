#pragma once

#include <Platform/CloudContainer.h>
#include <Platform/CloudDatabase.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Platform {

enum class CloudOperation { ModifyZones, ModifySubscriptions, FetchZoneChanges, ModifyRecords };

// One failure to make, and which calls it applies to. Every set matcher must
// hold; `times` is how often it fires (0: every time it matches).
struct CloudFault {
    enum class Kind {
        RequestError, // the request answers `code` (with retryAfter when set); nothing is written
        ItemError, // `recordName` answers `code`, the other items 22, the request 2; nothing is written
        ServerRecordChanged, // as ItemError with 14, carrying `serverRecord`
        CommittedReplyLost, // the request is written, then answers 4 with no result
        FetchFailsAfterBatch, // the fetch stops after `afterBatches` batches with `code`
        Delay, // the request waits `delay` (a cancel ends the wait), then runs
    };
    Kind kind { Kind::RequestError };
    std::optional<CloudOperation> operation;
    std::optional<QString> recordName;
    std::optional<int> callNumber; // 1-based, over every call to the database
    CloudErrorCode code { CloudErrorCode::InternalError };
    std::optional<std::chrono::milliseconds> retryAfter;
    std::optional<CloudRecord> serverRecord;
    int afterBatches { 0 };
    bool zoneLevel { true }; // FetchFailsAfterBatch: the zone's error, or the request's
    std::chrono::milliseconds delay { 0 };
    int times { 1 };
};

// Wraps any cloud database and fails on cue, so that every answer the sync
// must survive can be made in a test. Thread-safe; callbacks are those of the
// wrapped database, on the calling thread.
class FaultInjectingCloudDatabase final : public CloudDatabase {
public:
    explicit FaultInjectingCloudDatabase(std::shared_ptr<CloudDatabase> inner);

    void addFault(CloudFault fault);
    int callCount() const;

    // CloudDatabase
    CloudModifyResult<QString> modifyZones(const std::vector<QString>& saves, const std::vector<QString>& deletes,
        const CancelToken& cancel) override;
    CloudModifyResult<CloudSubscription> modifySubscriptions(const std::vector<CloudSubscription>& saves,
        const std::vector<QString>& deletes, const CancelToken& cancel) override;
    std::optional<CloudError> fetchZoneChanges(const std::vector<CloudZoneFetch>& zones, const CloudFetchSink& sink,
        const CancelToken& cancel) override;
    CloudRecordsResult modifyRecords(const std::vector<CloudRecord>& saves, const std::vector<CloudRecordID>& deletes,
        const PerRecordCallback& perRecord, const CancelToken& cancel) override;

private:
    // The faults that fire for this call, delays first waited out.
    std::vector<CloudFault> take(CloudOperation operation, const std::vector<QString>& names);
    std::optional<CloudError> waitOutDelays(std::vector<CloudFault>& faults, const CancelToken& cancel);

    std::shared_ptr<CloudDatabase> m_inner;
    mutable std::mutex m_mutex;
    std::vector<CloudFault> m_faults;
    int m_calls { 0 };
};

// Wraps a container: its database injects faults, its account status and its
// change notices can be set.
class FaultInjectingCloudContainer final : public CloudContainer {
public:
    enum class Notices { Pass, Drop, Delay, Repeat };

    explicit FaultInjectingCloudContainer(std::shared_ptr<CloudContainer> inner);

    FaultInjectingCloudDatabase& faults() { return *m_database; }
    void setAccountStatus(std::optional<CloudAccountStatus> status);
    // Delay: each notice arrives `delay` late (one still waiting when its
    // registration ends is dropped); Repeat: each arrives `repeat` times.
    void setNotices(Notices mode, std::chrono::milliseconds delay = {}, int repeat = 2);
    // Notices of the inner container that reached a registration, and those
    // it has finished with (passed on, dropped, repeated, or waited out and
    // delivered or dropped): a test waits for these rather than for a time.
    int noticesHeard() const { return m_notices->heard.load(); }
    int noticesSettled() const { return m_notices->settled.load(); }

    // CloudContainer
    std::optional<QString> identityToken() const override;
    void accountStatus(std::function<void(CloudAccountStatus, const std::optional<CloudError>&)> callback) override;
    std::shared_ptr<CloudDatabase> privateDatabase() override;
    std::unique_ptr<CloudNotificationRegistration> registerForChangeNotifications(
        std::function<void()> onChange, std::function<void(const CloudError&)> onFailure) override;

private:
    struct NoticeSettings {
        Notices mode { Notices::Pass };
        std::chrono::milliseconds delay {};
        int repeat { 2 };
    };
    // Shared with the registrations, which may outlive the container.
    struct NoticeState {
        std::mutex mutex;
        NoticeSettings settings;
        std::atomic<int> heard { 0 };
        std::atomic<int> settled { 0 };
    };
    std::shared_ptr<CloudContainer> m_inner;
    std::shared_ptr<FaultInjectingCloudDatabase> m_database;
    std::mutex m_mutex;
    std::optional<CloudAccountStatus> m_status;
    std::shared_ptr<NoticeState> m_notices;
};

} // namespace Platform
