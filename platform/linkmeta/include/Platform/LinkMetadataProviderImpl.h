#pragma once

#include <Platform/LinkMetadataProvider.h>

#include <memory>

class QNetworkAccessManager;

namespace Platform {

class DispatchQueue;

// Fetches over Qt's network access manager, within LinkFetchLimits:
// - http and https only, for the link and for every redirect, icon and image;
//   credentials written into an address are not sent;
// - no cookies are sent or stored, nothing is cached;
// - only the page's head is read (up to </head>, <body> or maxPageBytes);
// - pictures are decoded on a serial queue of their own with the images
//   layer's decoder and its allocation limits (an .ico file only for the PNG
//   it holds).
// Logs carry fetch numbers, sizes and counts, never addresses or content.
//
// Main thread only; destroying it stops every fetch without completing any.
class LinkMetadataProviderImpl final : public LinkMetadataProvider {
public:
    explicit LinkMetadataProviderImpl(LinkFetchLimits limits = {});
    ~LinkMetadataProviderImpl() override;
    LinkMetadataProviderImpl(const LinkMetadataProviderImpl&) = delete;
    LinkMetadataProviderImpl& operator=(const LinkMetadataProviderImpl&) = delete;

    // LinkMetadataProvider
    [[nodiscard]] AnyCancellable fetchMetadata(const QUrl& url, Completion completion) override;

private:
    LinkFetchLimits m_limits;
    std::unique_ptr<DispatchQueue> m_decodeQueue;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::uint64_t m_nextFetchNumber { 1 };
};

} // namespace Platform
