#include "BoundedDownload.h"

#include <Platform/LinkMetadataError.h>

#include <QHostInfo>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <string>
#include <utility>

namespace Platform {

namespace {

// Qt's buffer per reply; reading keeps pace, so a large answer never sits
// whole in memory before the limit is checked.
constexpr qint64 kReadBufferBytes = 256 * 1024;

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

std::string networkErrorName(QNetworkReply::NetworkError error)
{
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return name ? name : std::to_string(static_cast<int>(error));
}

// The request goes to `address`; the URL's host still names the server, in
// the Host header and for the certificate and SNI.
QNetworkRequest makeRequest(const QUrl& url, const QHostAddress& address, const QByteArray& accept)
{
    QUrl target = url;
    target.setUserInfo(QString());
    target.setHost(address.toString());
    QNetworkRequest request(target);
    request.setRawHeader("Host", url.authority(QUrl::FullyEncoded | QUrl::RemoveUserInfo).toLatin1());
    request.setPeerVerifyName(url.host());
    // HTTP/2 names the server from the URL alone; HTTP/1.1 takes our Host.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Accept", accept);
    return request;
}

} // namespace

BoundedDownload::BoundedDownload(QNetworkAccessManager& network, DownloadLimits limits, QByteArray accept,
    LinkAddressPolicy addressPolicy, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_limits(limits)
    , m_accept(std::move(accept))
    , m_addressPolicy(std::move(addressPolicy))
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        finish(linkMetadataError(LinkMetadataErrorCode::TimedOut,
            "no answer within " + std::to_string(m_limits.timeout.count()) + " ms"));
    });
}

BoundedDownload::~BoundedDownload()
{
    abortLookup();
    dropReply(Abort::Now);
}

bool BoundedDownload::isFetchable(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

void BoundedDownload::start(const QUrl& url, Completion completion)
{
    m_completion = std::move(completion);
    m_timer->start(m_limits.timeout);
    request(url);
}

void BoundedDownload::cancel()
{
    m_completion = nullptr;
    m_timer->stop();
    abortLookup();
    dropReply(Abort::Now);
}

void BoundedDownload::abortLookup()
{
    ++m_requestNumber;
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(std::exchange(m_lookupId, -1));
}

void BoundedDownload::failLater(Error error)
{
    QMetaObject::invokeMethod(
        this,
        [this, number = m_requestNumber, error = std::move(error)]() mutable {
            if (number == m_requestNumber)
                finish(std::move(error));
        },
        Qt::QueuedConnection);
}

void BoundedDownload::request(const QUrl& url)
{
    dropReply(Abort::Deferred);
    abortLookup();
    m_download.url = url;
    m_download.bytes.clear();
    m_download.contentType.clear();
    m_download.isCut = false;
    m_hasHandledHeaders = false;

    // Credentials in a copied address are not handed to anyone just to draw
    // a preview, and "user@host" is a way to dress up where a link leads.
    if (!url.userInfo().isEmpty())
        return failLater(linkMetadataError(LinkMetadataErrorCode::AddressRefused, "an address with credentials"));
    const QHostAddress literal(url.host());
    if (!literal.isNull()) {
        if (!m_addressPolicy.admits(literal))
            return failLater(linkMetadataError(LinkMetadataErrorCode::AddressRefused, "a local or private address"));
        return connectTo(literal);
    }
    const std::uint64_t number = m_requestNumber;
    m_lookupId = QHostInfo::lookupHost(url.host(), this, [this, number](const QHostInfo& info) {
        if (number != m_requestNumber)
            return;
        m_lookupId = -1;
        hostResolved(info);
    });
}

void BoundedDownload::hostResolved(const QHostInfo& info)
{
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        return finish(linkMetadataError(LinkMetadataErrorCode::NetworkFailed,
            "host lookup failed, error " + std::to_string(static_cast<int>(info.error()))));
    // One address inside is enough to refuse: which of them a connection
    // would take is not ours to predict.
    for (const QHostAddress& address : info.addresses()) {
        if (!m_addressPolicy.admits(address))
            return finish(linkMetadataError(LinkMetadataErrorCode::AddressRefused,
                "the host resolves to a local or private address"));
    }
    connectTo(info.addresses().constFirst());
}

void BoundedDownload::connectTo(const QHostAddress& address)
{
    QNetworkReply* reply = m_network.get(makeRequest(m_download.url, address, m_accept));
    reply->setReadBufferSize(kReadBufferBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, &BoundedDownload::handleHeaders);
    connect(reply, &QNetworkReply::readyRead, this, &BoundedDownload::readAvailable);
    connect(reply, &QNetworkReply::finished, this, &BoundedDownload::handleFinished);
    m_reply = reply;
}

void BoundedDownload::handleHeaders()
{
    if (m_hasHandledHeaders || !m_reply)
        return;
    const QVariant statusAttribute = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid())
        return; // no HTTP answer yet; a network error will finish the reply
    m_hasHandledHeaders = true;
    const int status = statusAttribute.toInt();

    if (isRedirect(status)) {
        const QByteArray location = m_reply->rawHeader("Location").trimmed();
        if (location.isEmpty())
            return finish(linkMetadataError(LinkMetadataErrorCode::RedirectRefused,
                "redirect " + std::to_string(status) + " without a Location"));
        if (m_download.redirectCount >= m_limits.maxRedirects)
            return finish(linkMetadataError(LinkMetadataErrorCode::TooManyRedirects,
                "more than " + std::to_string(m_limits.maxRedirects) + " redirects"));
        const QUrl target = m_download.url.resolved(QUrl::fromEncoded(location));
        if (!isFetchable(target))
            return finish(linkMetadataError(LinkMetadataErrorCode::RedirectRefused,
                "redirect to an address that is not http or https"));
        ++m_download.redirectCount;
        return request(target);
    }
    if (status < 200 || status > 299)
        return finish(linkMetadataError(LinkMetadataErrorCode::HttpStatus, "HTTP status " + std::to_string(status)));

    if (m_limits.overflow == DownloadLimits::Overflow::Refuse) {
        bool isKnown = false;
        const qint64 declared = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&isKnown);
        if (isKnown && declared > m_limits.maxBytes)
            return finish(linkMetadataError(LinkMetadataErrorCode::TooLarge,
                "declared " + std::to_string(declared) + " bytes, over " + std::to_string(m_limits.maxBytes)));
    }
    m_download.contentType = m_reply->rawHeader("Content-Type");
}

void BoundedDownload::readAvailable()
{
    const QNetworkReply* reply = m_reply;
    handleHeaders();
    if (!reply || m_reply != reply || !m_hasHandledHeaders)
        return; // settled, redirected, or no answer yet
    while (m_reply == reply && reply->bytesAvailable() > 0) {
        const qsizetype before = m_download.bytes.size();
        const qint64 room = m_limits.maxBytes - before;
        if (room <= 0) {
            if (m_limits.overflow == DownloadLimits::Overflow::Refuse)
                return finish(linkMetadataError(LinkMetadataErrorCode::TooLarge,
                    "over " + std::to_string(m_limits.maxBytes) + " bytes"));
            m_download.isCut = true;
            return finish(std::move(m_download));
        }
        m_download.bytes.append(m_reply->read(std::min(room, reply->bytesAvailable())));
        if (m_stopCondition && m_stopCondition(m_download.bytes, before))
            return finish(std::move(m_download));
    }
}

void BoundedDownload::handleFinished()
{
    const QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    handleHeaders();
    if (m_reply != reply)
        return; // settled or redirected by its headers
    const QNetworkReply::NetworkError error = reply->error();
    if (!m_hasHandledHeaders) {
        // No HTTP answer at all: refused, unreachable, TLS, …
        return finish(linkMetadataError(
            error == QNetworkReply::TimeoutError ? LinkMetadataErrorCode::TimedOut : LinkMetadataErrorCode::NetworkFailed,
            "network error " + networkErrorName(error)));
    }
    readAvailable();
    if (m_reply != reply)
        return;
    if (error != QNetworkReply::NoError)
        return finish(linkMetadataError(LinkMetadataErrorCode::NetworkFailed,
            "transfer broke off: network error " + networkErrorName(error)));
    finish(std::move(m_download));
}

void BoundedDownload::finish(Result<Download> result)
{
    m_timer->stop();
    abortLookup();
    dropReply(Abort::Deferred);
    if (Completion completion = std::exchange(m_completion, nullptr))
        completion(std::move(result));
}

void BoundedDownload::dropReply(Abort abort)
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    // Inside the reply's own signals Qt takes a second error report badly, so
    // there the request ends when the reply is destroyed, on the next turn of
    // the event loop; until then at most its read buffer fills.
    if (abort == Abort::Now)
        reply->abort();
    reply->deleteLater();
}

} // namespace Platform
