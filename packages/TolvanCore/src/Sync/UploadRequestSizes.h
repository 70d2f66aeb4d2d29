#pragma once

#include <cstddef>
#include <vector>

namespace TolvanCore::Sync {

// The sizes of the requests that carry `count` records when one request
// takes at most `maximum` (at least 1): halved until each fits, so the
// requests stay even (401 go as 200 and 201, 801 as 400, 200 and 201) and
// all sizes are known before the first request goes. None for no records.
std::vector<std::size_t> uploadRequestSizes(std::size_t count, std::size_t maximum);

} // namespace TolvanCore::Sync
