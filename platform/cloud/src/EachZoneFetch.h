#pragma once

#include <Platform/CancelToken.h>
#include <Platform/CloudDatabase.h>
#include <Platform/CloudError.h>

#include <optional>
#include <vector>

namespace Platform {

// Fetches the zones one after another, as every server does: a zone that
// fails becomes a partial error of its own and the others still come; a
// cancel ends the whole fetch. `fetchZone(request, cancelled)` answers the
// zone's error and sets `cancelled` when it stopped for the cancel.
template <typename FetchZone>
std::optional<CloudError> fetchEachZone(
    const std::vector<CloudZoneFetch>& zones, const CancelToken& cancel, FetchZone&& fetchZone)
{
    const auto cancelled = [] { return makeCloudError(CloudErrorCode::OperationCancelled); };
    if (cancel.isCancelled())
        return cancelled();
    CloudError partial = makeCloudError(CloudErrorCode::PartialFailure);
    for (const auto& request : zones) {
        bool stopped = false;
        auto zoneError = fetchZone(request, stopped);
        if (stopped)
            return cancelled();
        if (zoneError)
            partial.partialErrors.push_back({ CloudRecordID { {}, request.zone }, *zoneError });
    }
    if (partial.partialErrors.empty())
        return std::nullopt;
    return partial;
}

} // namespace Platform
