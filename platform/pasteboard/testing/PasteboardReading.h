#pragma once

#include <Platform/Pasteboard.h>
#include <Platform/Result.h>

#include <chrono>
#include <optional>
#include <vector>

namespace Platform {

// Test helpers that run a pasteboard's asynchronous readings to the end by
// turning the main loop. Absent when the handler was not called within the
// timeout.
std::optional<Result<PasteboardListing>> readListingNow(Pasteboard& pasteboard,
    std::chrono::milliseconds timeout = std::chrono::seconds(10));
std::optional<Result<PasteboardListing>> readLinksNow(Pasteboard& pasteboard, const PasteboardListing& listing,
    std::chrono::milliseconds timeout = std::chrono::seconds(10));
std::optional<Result<std::vector<SystemPasteboardItem>>> readItemsNow(Pasteboard& pasteboard,
    const PasteboardListing& wanted, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Every step (the links too when the listing has unread ones), wanting
// every listed type.
std::optional<Result<std::vector<SystemPasteboardItem>>> readContentNow(Pasteboard& pasteboard,
    std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace Platform
