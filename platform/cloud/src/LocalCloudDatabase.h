#pragma once

#include <Platform/CloudDatabase.h>
#include <Platform/LocalCloudServer.h>

#include "LocalCloudEngine.h"

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace Platform {

// One account's private database on the embedded server, as written by one
// device. Thread-safe (the server serializes requests); each request runs on
// the caller's thread and calls back there, outside the server's lock, so a
// callback may make requests of its own. Keeps the server alive.
class LocalCloudDatabase final : public CloudDatabase {
public:
    LocalCloudDatabase(std::shared_ptr<LocalCloudServer> server, QString account, QString device);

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
    template<typename Item, typename Change>
    CloudModifyResult<Item> writeSmallChange(const CancelToken& cancel, Change change);
    // One attempt under the server's lock; `damage` is set when the file
    // was found damaged.
    template<typename Item, typename Change>
    CloudModifyResult<Item> writeSmallChangeOnce(const CancelToken& cancel, Change& change, std::optional<Error>& damage);
    // The write of modifyRecords under the server's lock, committed when it
    // succeeded and no cancel came; answers the request's failure, if any.
    // `damage` is set when the file was found damaged.
    std::optional<CloudError> writeRecordsOnce(std::vector<LocalCloudEngine::PreparedSave>& prepared,
        const std::vector<CloudRecordID>& deletes, const CancelToken& cancel, LocalCloudEngine::WriteOutcome& outcome,
        bool& notify, std::function<void(const QString&, const QString&, const QString&)>& observer,
        std::optional<Error>& damage);
    struct BatchRead {
        QString epoch;
        LocalCloudEngine::FetchBatch batch;
    };
    // One batch of the zone after `after`, under the server's lock.
    std::variant<BatchRead, CloudError> readBatchOnce(const QString& zone, std::int64_t after,
        const std::optional<QString>& epoch, const CancelToken& cancel, std::optional<Error>& damage);
    std::optional<CloudError> fetchZone(const CloudZoneFetch& request, const CloudFetchSink& sink,
        const CancelToken& cancel, bool& cancelled);

    std::shared_ptr<LocalCloudServer> m_server;
    QString m_account;
    QString m_device;
};

} // namespace Platform
