/*
 * Turns one link into a title, an icon and an image. The page is downloaded first and its head
 * parsed on the decode queue; back on the main queue the icon and, if the head names a usable one,
 * the image are downloaded side by side, then decoded on that same queue. Work off the main queue
 * owns its input and holds just a guarded pointer, so the fetch's state is touched on the main
 * queue alone. A failed page fails the fetch, a failed picture merely leaves its place empty. A
 * done flag lets one outcome through and turns later answers away.
 */
#include "LinkFetch.h"

#include "HtmlHead.h"
#include "PictureDecoding.h"

#include <Platform/DispatchQueue.h>
#include <Platform/LinkMetadataError.h>

#include <QPointer>

#include <string>

namespace Platform {

namespace {

const QByteArray kPageAccept = "text/html,application/xhtml+xml;q=0.9,*/*;q=0.1";
// The formats the decoder reads come at full weight, ICO just below since only its PNG entries can
// be used, and other image types last.
const QByteArray kPictureAccept = "image/png,image/jpeg,image/tiff,image/x-icon;q=0.9,image/*;q=0.5";

// A page that names no type is read as HTML, as browsers do.
bool isHtml(const QByteArray& contentType)
{
    // Parameters and case are dropped before comparing: "Text/HTML; charset=utf-8" becomes
    // "text/html". Splitting an empty value still gives one empty element, so constFirst() has
    // something to return.
    const QByteArray type = contentType.split(';').constFirst().trimmed().toLower();
    return type.isEmpty() || type == "text/html" || type == "application/xhtml+xml";
}

std::optional<QUrl> firstFetchable(const QUrl& base, const QStringList& references)
{
    for (const QString& reference : references) {
        const QUrl url = base.resolved(QUrl(reference));
        if (BoundedDownload::isFetchable(url))
            return url;
    }
    return std::nullopt;
}

const char* pictureName(bool isIcon) { return isIcon ? "icon" : "image"; }

} // namespace

// The limits and the policy are copied, but the network manager and the decode queue are kept as
// references and must outlive the fetch. It starts without a parent; the creator has to set one.
LinkFetch::LinkFetch(std::uint64_t number, QNetworkAccessManager& network, DispatchQueue& decodeQueue,
    const LinkFetchLimits& limits, const LinkAddressPolicy& addressPolicy, LinkMetadataProvider::Completion completion)
    : QObject(nullptr)
    , m_number(number)
    , m_network(network)
    , m_decodeQueue(decodeQueue)
    , m_limits(limits)
    , m_addressPolicy(addressPolicy)
    , m_completion(std::move(completion))
{
}

const SystemLogger& LinkFetch::logger()
{
    static const SystemLogger instance("LinkMetadata", "LinkFetch");
    return instance;
}

std::string LinkFetch::label() const { return "Link fetch " + std::to_string(m_number); }

void LinkFetch::start(const QUrl& url)
{
    // Even this early refusal is reported through complete(), so the caller has its cancellable in
    // hand before the completion runs.
    if (!BoundedDownload::isFetchable(url))
        return complete(linkMetadataError(LinkMetadataErrorCode::UnsupportedUrl, "not an http or https address"));

    // An overlong page is cut rather than refused, because the head sits at its start and a
    // truncated one can still be parsed.
    auto* page = new BoundedDownload(m_network,
        { m_limits.maxRedirects, m_limits.timeout, m_limits.maxPageBytes, DownloadLimits::Overflow::Cut }, kPageAccept,
        m_addressPolicy, this);
    page->setStopCondition(&reachesHeadEnd);
    page->start(url, [this, page](Result<Download> result) {
        // The download is what calls this lambda, so it must not be deleted on the spot.
        page->deleteLater();
        pageArrived(std::move(result));
    });
}

void LinkFetch::cancel()
{
    // Both fields are set before the downloads are cancelled, so an answer they give while
    // stopping changes nothing. Clearing the completion also drops a result that complete() has
    // already queued but not yet delivered.
    m_completion = nullptr;
    m_isDone = true;
    for (BoundedDownload* download : findChildren<BoundedDownload*>(Qt::FindDirectChildrenOnly))
        download->cancel();
    logger().write(LogType::Debug, label() + " cancelled");
    deleteLater();
}

void LinkFetch::pageArrived(Result<Download> result)
{
    if (result.isError())
        return complete(result.error());
    const Download& page = *result;
    logger().write(LogType::Debug,
        label() + ": page of " + std::to_string(page.bytes.size()) + " bytes after "
            + std::to_string(page.redirectCount) + " redirects" + (page.isCut ? ", cut at the limit" : ""));

    // The page is outside input of up to maxPageBytes: it is read on the
    // decode queue, and the answer comes back while this fetch is there.
    QPointer<LinkFetch> guard(this);
    // The guard is only carried through the decode queue and is looked at again on the main queue,
    // where the fetch is deleted; a check made here could be out of date by the next line.
    m_decodeQueue.async([guard, page = std::move(*result)]() mutable {
        // A page of another type keeps this empty head and goes on: the result then has no title,
        // but the site's /favicon.ico is still tried.
        HtmlHead head;
        if (isHtml(page.contentType))
            head = parseHtmlHead(page.bytes, page.contentType);
        DispatchQueue::main().async([guard, url = page.url, head = std::move(head)]() mutable {
            if (LinkFetch* fetch = guard.data())
                fetch->headParsed(url, head);
        });
    });
}

void LinkFetch::headParsed(const QUrl& pageUrl, const HtmlHead& head)
{
    // cancel() deletes the fetch later, not at once, so the guard can still find it after a
    // cancel. The flag covers that gap.
    if (m_isDone)
        return;
    m_metadata.url = pageUrl;
    m_metadata.title = head.openGraphTitle ? head.openGraphTitle : head.title;

    // Touch icons go ahead of plain ones. One candidate is picked here, and if its download fails
    // the next is not tried.
    const std::optional<QUrl> icon = firstFetchable(pageUrl, head.touchIcons + head.icons);
    const std::optional<QUrl> image
        = head.openGraphImage ? firstFetchable(pageUrl, { *head.openGraphImage }) : std::nullopt;
    const QUrl favicon = pageUrl.resolved(QUrl(QStringLiteral("/favicon.ico")));

    // Set before either download starts. Counting up per download instead would let an icon that
    // failed at once reach 0 and complete the fetch without its image.
    m_picturesPending = image ? 2 : 1;
    fetchPicture(Picture::Icon, icon.value_or(favicon));
    if (image)
        fetchPicture(Picture::Image, *image);
}

void LinkFetch::fetchPicture(Picture picture, const QUrl& url)
{
    // Unlike the page, a picture over the limit is refused, as part of its bytes is no use to the
    // decoder.
    auto* download = new BoundedDownload(m_network,
        { m_limits.maxRedirects, m_limits.timeout, m_limits.maxImageBytes, DownloadLimits::Overflow::Refuse },
        kPictureAccept, m_addressPolicy, this);
    download->start(url, [this, download, picture](Result<Download> result) {
        download->deleteLater();
        pictureArrived(picture, std::move(result));
    });
}

void LinkFetch::pictureArrived(Picture picture, Result<Download> result)
{
    const char* name = pictureName(picture == Picture::Icon);
    if (result.isError()) {
        logger().write(LogType::Debug,
            label() + ": no " + name + ", " + result.error().description());
        // A missing picture still has to be counted, or the fetch would wait for it forever.
        return pictureDecoded(picture, std::nullopt);
    }
    logger().write(LogType::Debug, label() + ": " + name + " of " + std::to_string(result->bytes.size()) + " bytes");

    // Decoding takes long for a large picture: it runs on the decode queue,
    // and the answer comes back to the main queue only while this fetch is
    // still there to take it.
    QPointer<LinkFetch> guard(this);
    m_decodeQueue.async(
        [guard, picture, bytes = std::move(result->bytes), limits = m_limits.imageDecoding]() mutable {
            Result<QImage> decoded = decodeFetchedPicture(bytes, limits);
            std::optional<QImage> image;
            // Only the code crosses back to the main queue; 0 means the picture was decoded.
            int errorCode = 0;
            if (decoded)
                image = std::move(*decoded);
            else
                errorCode = decoded.error().code();
            DispatchQueue::main().async([guard, picture, image = std::move(image), errorCode]() mutable {
                LinkFetch* fetch = guard.data();
                if (fetch == nullptr)
                    return;
                if (errorCode != 0)
                    logger().write(LogType::Debug,
                        fetch->label() + ": " + pictureName(picture == Picture::Icon) + " not decoded, images error "
                            + std::to_string(errorCode));
                fetch->pictureDecoded(picture, std::move(image));
            });
        });
}

void LinkFetch::pictureDecoded(Picture picture, std::optional<QImage> image)
{
    if (m_isDone)
        return;
    (picture == Picture::Icon ? m_metadata.icon : m_metadata.image) = std::move(image);
    // With two pictures out the count goes 2, 1, 0, and whichever arrives last completes the
    // fetch, in either order.
    if (--m_picturesPending == 0)
        complete(m_metadata);
}

void LinkFetch::complete(Result<LinkMetadata> result)
{
    if (m_isDone)
        return;
    // Set here rather than at delivery, so nothing can queue a second result in between.
    m_isDone = true;
    if (result.isError())
        logger().write(LogType::Info,
            label() + " failed, " + result.error().description());
    else
        logger().write(LogType::Debug,
            label() + " done: title " + (result->title ? "found" : "none") + ", icon "
                + (result->icon ? "found" : "none") + ", image " + (result->image ? "found" : "none"));

    // Delivered on a turn of its own: the caller may then tear down anything,
    // this fetch and its provider included, without pulling the ground from
    // under the reply handling that got here.
    QPointer<LinkFetch> guard(this);
    DispatchQueue::main().async([guard, result = std::move(result)]() mutable {
        LinkFetch* fetch = guard.data();
        if (fetch == nullptr || !fetch->m_completion)
            return; // cancelled meanwhile
        // The completion is moved to a local and the deletion requested before the call, because
        // the callback may destroy the provider and this fetch with it. Nothing of the fetch may
        // be used after the call.
        LinkMetadataProvider::Completion completion = std::exchange(fetch->m_completion, nullptr);
        fetch->deleteLater();
        completion(std::move(result));
    });
}

} // namespace Platform
