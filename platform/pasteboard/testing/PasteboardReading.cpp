#include "PasteboardReading.h"

#include <MainLoop.h>

namespace Platform {

std::optional<Result<PasteboardListing>> readListingNow(Pasteboard& pasteboard, std::chrono::milliseconds timeout)
{
    std::optional<Result<PasteboardListing>> result;
    pasteboard.readListing([&result](Result<PasteboardListing> listing) { result.emplace(std::move(listing)); });
    runMainLoopUntil([&] { return result.has_value(); }, timeout);
    return result;
}

std::optional<Result<PasteboardListing>> readLinksNow(Pasteboard& pasteboard, const PasteboardListing& listing,
    std::chrono::milliseconds timeout)
{
    std::optional<Result<PasteboardListing>> result;
    pasteboard.readLinks(listing, [&result](Result<PasteboardListing> linked) { result.emplace(std::move(linked)); });
    runMainLoopUntil([&] { return result.has_value(); }, timeout);
    return result;
}

std::optional<Result<std::vector<SystemPasteboardItem>>> readItemsNow(Pasteboard& pasteboard,
    const PasteboardListing& wanted, std::chrono::milliseconds timeout)
{
    std::optional<Result<std::vector<SystemPasteboardItem>>> result;
    pasteboard.readItems(wanted, [&result](Result<std::vector<SystemPasteboardItem>> items) { result.emplace(std::move(items)); });
    runMainLoopUntil([&] { return result.has_value(); }, timeout);
    return result;
}

std::optional<Result<std::vector<SystemPasteboardItem>>> readContentNow(Pasteboard& pasteboard,
    std::chrono::milliseconds timeout)
{
    std::optional<Result<PasteboardListing>> listing = readListingNow(pasteboard, timeout);
    if (!listing)
        return std::nullopt;
    if (!*listing)
        return Result<std::vector<SystemPasteboardItem>>(listing->error());
    if ((*listing)->hasUnreadLinks) {
        listing = readLinksNow(pasteboard, **listing, timeout);
        if (!listing)
            return std::nullopt;
        if (!*listing)
            return Result<std::vector<SystemPasteboardItem>>(listing->error());
    }
    return readItemsNow(pasteboard, **listing, timeout);
}

} // namespace Platform
