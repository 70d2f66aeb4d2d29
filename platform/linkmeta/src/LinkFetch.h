#pragma once

#include "BoundedDownload.h"
#include "HtmlHead.h"

#include <Platform/LinkAddressPolicy.h>
#include <Platform/LinkMetadata.h>
#include <Platform/LinkMetadataProvider.h>
#include <Platform/SystemLog.h>

#include <QObject>

#include <cstdint>
#include <optional>

class QNetworkAccessManager;

namespace Platform {

class DispatchQueue;

// One fetch of a link's metadata: the page's head first (parsed on the
// decode queue), then its icon and
// its image side by side, each picture decoded on the decode queue. Owned by
// the network access manager's object tree; it deletes itself (later) once
// it has completed or been cancelled.
//
// Main thread. The completion runs on a main-queue turn of its own, so the
// caller may do anything there, including destroying the provider.
class LinkFetch final : public QObject {
    Q_OBJECT

public:
    LinkFetch(std::uint64_t number, QNetworkAccessManager& network, DispatchQueue& decodeQueue,
        const LinkFetchLimits& limits, const LinkAddressPolicy& addressPolicy,
        LinkMetadataProvider::Completion completion);

    void start(const QUrl& url);
    // No completion after this; the fetch goes away.
    void cancel();

private:
    enum class Picture { Icon, Image };

    void pageArrived(Result<Download> page);
    void headParsed(const QUrl& pageUrl, const HtmlHead& head);
    void fetchPicture(Picture picture, const QUrl& url);
    void pictureArrived(Picture picture, Result<Download> download);
    void pictureDecoded(Picture picture, std::optional<QImage> image);
    void complete(Result<LinkMetadata> result);
    static const SystemLogger& logger();
    std::string label() const;

    std::uint64_t m_number;
    QNetworkAccessManager& m_network;
    DispatchQueue& m_decodeQueue;
    LinkFetchLimits m_limits;
    LinkAddressPolicy m_addressPolicy;
    LinkMetadataProvider::Completion m_completion;
    LinkMetadata m_metadata;
    int m_picturesPending { 0 };
    bool m_isDone { false };
};

} // namespace Platform
