#pragma once

#include <Platform/LinkAddressPolicy.h>
#include <Platform/LinkMetadataProvider.h>

#include <memory>

class QNetworkAccessManager;

namespace Platform {

class DispatchQueue;

// Fetches over Qt's network access manager, within LinkFetchLimits:
// - http and https only, for the link and for every redirect, icon and image;
//   an address with credentials written into it is refused;
// - each host name is resolved here, every address it gives is checked
//   against the address policy (one refused address refuses the host), and
//   the connection goes to a checked address, so a name that resolves
//   elsewhere a moment later gains nothing; no proxy is used, as one would
//   resolve names out of sight;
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
    explicit LinkMetadataProviderImpl(LinkFetchLimits limits = {},
        LinkAddressPolicy addressPolicy = LinkAddressPolicy::fromEnvironment());
    ~LinkMetadataProviderImpl() override;
    LinkMetadataProviderImpl(const LinkMetadataProviderImpl&) = delete;
    LinkMetadataProviderImpl& operator=(const LinkMetadataProviderImpl&) = delete;

    // LinkMetadataProvider
    [[nodiscard]] AnyCancellable fetchMetadata(const QUrl& url, Completion completion) override;

private:
    LinkFetchLimits m_limits;
    LinkAddressPolicy m_addressPolicy;
    std::unique_ptr<DispatchQueue> m_decodeQueue;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::uint64_t m_nextFetchNumber { 1 };
};

} // namespace Platform
