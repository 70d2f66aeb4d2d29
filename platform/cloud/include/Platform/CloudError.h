#pragma once

#include <Platform/CloudRecord.h>
#include <Platform/Result.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// The codes sync reads; the numbers are the cloud database's own.
enum class CloudErrorCode : int {
    InternalError = 1,
    PartialFailure = 2,
    NetworkUnavailable = 3,
    NetworkFailure = 4,
    ServiceUnavailable = 6,
    RequestRateLimited = 7,
    NotAuthenticated = 9,
    PermissionFailure = 10,
    UnknownItem = 11,
    InvalidArguments = 12,
    ServerRecordChanged = 14,
    ServerRejectedRequest = 15,
    AssetFileNotFound = 16,
    IncompatibleVersion = 18, // the server and the client speak different schemas
    OperationCancelled = 20,
    ChangeTokenExpired = 21,
    BatchRequestFailed = 22,
    ZoneBusy = 23,
    QuotaExceeded = 25,
    ZoneNotFound = 26,
    LimitExceeded = 27,
    UserDeletedZone = 28,
};
constexpr ErrorDomain errorDomainOf(CloudErrorCode) { return ErrorDomain::Cloud; }

struct CloudPartialError;

// A failed cloud request, or one item of it.
//
// `message` is a fixed text per code, optionally followed by a detail from
// SQLite or the system; it never holds a record name, a value, a path or an
// address, because sync passes it on to analytics.
// `partialErrors` (code 2) lists the failed items in request order: the saves,
// then the deletes; a zone's own error has an item with an empty name.
struct CloudError {
    CloudErrorCode code { CloudErrorCode::InternalError };
    std::string message;
    std::optional<CloudRecord> serverRecord;
    std::vector<CloudPartialError> partialErrors;
    std::optional<Error> underlying;
    std::optional<std::chrono::milliseconds> retryAfter;

    bool operator==(const CloudError&) const;
};

struct CloudPartialError {
    CloudRecordID item;
    CloudError error;

    bool operator==(const CloudPartialError&) const = default;
};

inline bool CloudError::operator==(const CloudError&) const = default;

// Every CloudError of this layer is made here, so that each code has its one
// fixed message. `detail` is an SQLite or errno text, never user data.
CloudError makeCloudError(CloudErrorCode code, std::string detail = {});
// A failure of the layer's own (a missing kept asset, a malformed token) as
// the underlying error of a cloud error; SQL failures are the Sqlite domain's.
Error cloudLayerError(CloudErrorCode code, std::string message);

const char* cloudErrorCodeName(CloudErrorCode code);

} // namespace Platform
