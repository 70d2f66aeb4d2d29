/*
 * Computes request sizes by recursive halving, appending the left half's sizes before the right's.
 */
#include "Sync/UploadRequestSizes.h"

namespace TolvanCore::Sync {

namespace {

void split(std::size_t count, std::size_t maximum, std::vector<std::size_t>& sizes)
{
    if (count <= maximum) {
        if (count > 0)
            sizes.push_back(count);
        return;
    }
    split(count / 2, maximum, sizes);
    split(count - count / 2, maximum, sizes);
}

} // namespace

std::vector<std::size_t> uploadRequestSizes(std::size_t count, std::size_t maximum)
{
    std::vector<std::size_t> sizes;
    // With a maximum of 0, a count of 1 would split into 0 and 1 without end.
    split(count, maximum > 0 ? maximum : 1, sizes);
    return sizes;
}

} // namespace TolvanCore::Sync
