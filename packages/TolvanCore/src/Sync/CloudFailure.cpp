// The error a failed cloud request ends a sync step with. Called on the
// sync's worker.

#include "Sync/CloudFailure.h"

#include <algorithm>
#include <string>

namespace TolvanCore::Sync {

using Platform::CloudError;
using Platform::CloudErrorCode;

Platform::Error cloudFailure(const CloudError& error)
{
    std::string message = error.message;
    CloudErrorCode code = error.code;
    if (error.code == CloudErrorCode::PartialFailure) {
        auto first = std::find_if(error.partialErrors.begin(), error.partialErrors.end(),
            [](const auto& item) { return item.error.code != CloudErrorCode::BatchRequestFailed; });
        message += first == error.partialErrors.end() ? ": unknown partial error" : ": " + first->error.message;
        if (first != error.partialErrors.end())
            code = first->error.code;
    } else if (error.underlying) {
        message += ": " + error.underlying->message;
    }
    return Platform::Error { code, message };
}

} // namespace TolvanCore::Sync
