/*
 * Turns a cloud error code into the error values the layer hands out. One fixed table pairs a code
 * with its name and message, and a search over that table serves both the full CloudError and the
 * name lookup. A code that has no row still gives a usable answer through a fallback text. The
 * lighter Error form bypasses the table and takes its message from the caller.
 */
#include <Platform/CloudError.h>

namespace Platform {

namespace {

// Both pointers refer to string literals, so a row can be handed out without copying or freeing.
struct CodeText {
    CloudErrorCode code;
    const char* name;
    const char* message;
};

// Fixed texts: these reach analytics, so they never carry request data.
const CodeText kCodeTexts[] = {
    { CloudErrorCode::InternalError, "internalError", "The server failed internally." },
    { CloudErrorCode::PartialFailure, "partialFailure", "Some items of the request failed." },
    { CloudErrorCode::NetworkUnavailable, "networkUnavailable", "The server cannot be reached." },
    { CloudErrorCode::NetworkFailure, "networkFailure", "The connection to the server failed." },
    { CloudErrorCode::ServiceUnavailable, "serviceUnavailable", "The server is unavailable." },
    { CloudErrorCode::RequestRateLimited, "requestRateLimited", "Too many requests; retry later." },
    { CloudErrorCode::NotAuthenticated, "notAuthenticated", "No account is signed in." },
    { CloudErrorCode::PermissionFailure, "permissionFailure", "The account may not use this database." },
    { CloudErrorCode::UnknownItem, "unknownItem", "The record does not exist on the server." },
    { CloudErrorCode::InvalidArguments, "invalidArguments", "The request holds an invalid item." },
    { CloudErrorCode::ServerRecordChanged, "serverRecordChanged", "The record was changed on the server." },
    { CloudErrorCode::ServerRejectedRequest, "serverRejectedRequest", "The server rejected the request." },
    { CloudErrorCode::AssetFileNotFound, "assetFileNotFound", "An asset file could not be read." },
    { CloudErrorCode::IncompatibleVersion, "incompatibleVersion",
        "The server and this client speak different versions." },
    { CloudErrorCode::OperationCancelled, "operationCancelled", "The request was cancelled." },
    { CloudErrorCode::ChangeTokenExpired, "changeTokenExpired", "The change token has expired." },
    { CloudErrorCode::BatchRequestFailed, "batchRequestFailed", "Another item of the atomic request failed." },
    { CloudErrorCode::ZoneBusy, "zoneBusy", "The zone is busy; retry later." },
    { CloudErrorCode::QuotaExceeded, "quotaExceeded", "The account's storage is full." },
    { CloudErrorCode::ZoneNotFound, "zoneNotFound", "The zone does not exist." },
    { CloudErrorCode::LimitExceeded, "limitExceeded", "The request is larger than the server accepts." },
    { CloudErrorCode::UserDeletedZone, "userDeletedZone", "The zone was deleted by the user." },
};

// The result points into the static table and stays valid for the whole run. Null means that the
// code has no row, and both callers test for it.
const CodeText* find(CloudErrorCode code)
{
    for (const auto& text : kCodeTexts) {
        if (text.code == code)
            return &text;
    }
    return nullptr;
}

} // namespace

CloudError makeCloudError(CloudErrorCode code, std::string detail)
{
    const CodeText* text = find(code);
    CloudError error;
    error.code = code;
    error.message = text ? text->message : "Unknown cloud error.";
    // The detail goes behind the fixed text in brackets: LimitExceeded with "too many items" reads
    // "The request is larger than the server accepts. (too many items)". An empty detail adds no
    // brackets.
    if (!detail.empty())
        error.message += " (" + detail + ")";
    return error;
}

Error cloudLayerError(CloudErrorCode code, std::string message) { return Error { code, std::move(message) }; }

// The name comes from the table as it stands there, so renaming a row changes what callers log or
// compare.
const char* cloudErrorCodeName(CloudErrorCode code)
{
    const CodeText* text = find(code);
    return text ? text->name : "unknown";
}

} // namespace Platform
