#pragma once

#include <Platform/Cancellable.h>
#include <Platform/LinkMetadata.h>
#include <Platform/Result.h>

#include <QUrl>

#include <functional>

namespace Platform {

// Fetches the title, icon and preview image of a link.
//
// Main thread only: fetchMetadata is called there, and the completion runs
// there (on the main queue), never before fetchMetadata has returned, and
// exactly once unless the fetch is cancelled first. Dropping or cancelling
// the returned cancellable stops the fetch, and its completion is then never
// called; keep it for as long as the answer is wanted.
//
// Failures of the page are the completion's Error (LinkMetadataErrorCode);
// an icon or image that cannot be had is only absent from the metadata.
class LinkMetadataProvider {
public:
    using Completion = std::function<void(Result<LinkMetadata>)>;

    virtual ~LinkMetadataProvider() = default;

    [[nodiscard]] virtual AnyCancellable fetchMetadata(const QUrl& url, Completion completion) = 0;
};

} // namespace Platform
