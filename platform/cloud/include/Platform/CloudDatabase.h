#pragma once

#include <Platform/CancelToken.h>
#include <Platform/CloudError.h>
#include <Platform/CloudRecord.h>
#include <Platform/ServerChangeToken.h>

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace Platform {

// A database-wide subscription; while a content-available one exists, every
// commit notifies the account's other devices.
struct CloudSubscription {
    QString subscriptionID;
    bool contentAvailable { true };

    bool operator==(const CloudSubscription&) const = default;
};

struct CloudZoneFetch {
    QString zone;
    std::optional<ServerChangeToken> token; // none: from the start
};

// What a fetch reports, in order, on the thread that called fetchZoneChanges.
// Every callback may be empty.
struct CloudFetchSink {
    std::function<void(const CloudRecord&)> recordChanged;
    std::function<void(const CloudRecordID&, const QString& recordType)> recordDeleted;
    // After each full batch when more follow: the token of its last item.
    std::function<void(const QString& zone, const ServerChangeToken&)> tokensUpdated;
    // Once per zone: the zone's last sequence, or the zone's error.
    std::function<void(const QString& zone, const std::optional<ServerChangeToken>&, const std::optional<CloudError>&)>
        zoneFetchCompleted;
};

template<typename T>
struct CloudModifyResult {
    std::vector<T> saved;
    std::vector<QString> deleted;
    std::optional<CloudError> error;
};

struct CloudRecordsResult {
    std::vector<CloudRecord> saved; // with their new system fields
    std::vector<CloudRecordID> deleted;
    std::optional<CloudError> error;
};

// The private database of one account.
//
// Every call blocks; run it on a worker thread, never the main one. Callbacks
// run on the calling thread, in order, and none after the call returns. A
// cancelled request writes nothing and answers OperationCancelled; a cancel
// that comes after the commit returns the committed result.
class CloudDatabase {
public:
    virtual ~CloudDatabase() = default;

    // Saving a zone that exists keeps it; deleting one removes its records.
    virtual CloudModifyResult<QString> modifyZones(const std::vector<QString>& saves,
        const std::vector<QString>& deletes, const CancelToken& cancel)
        = 0;
    virtual CloudModifyResult<CloudSubscription> modifySubscriptions(const std::vector<CloudSubscription>& saves,
        const std::vector<QString>& deletes, const CancelToken& cancel)
        = 0;
    // The returned error is the request's; a zone's own error also reaches
    // zoneFetchCompleted, and the request then answers PartialFailure.
    virtual std::optional<CloudError> fetchZoneChanges(const std::vector<CloudZoneFetch>& zones,
        const CloudFetchSink& sink, const CancelToken& cancel)
        = 0;
    // Atomic: all items are written, or none. `perRecord` hears each save in
    // request order, with its error when the request failed. The asset files
    // of a conflict's server record last until the call returns.
    using PerRecordCallback = std::function<void(const CloudRecordID&, const std::optional<CloudError>&)>;
    virtual CloudRecordsResult modifyRecords(const std::vector<CloudRecord>& saves,
        const std::vector<CloudRecordID>& deletes, const PerRecordCallback& perRecord, const CancelToken& cancel)
        = 0;
};

} // namespace Platform
