#include <Platform/LinkMetadataProviderImpl.h>

#include "LinkFetch.h"

#include <Platform/DispatchQueue.h>
#include <Platform/MainThreadCheck.h>

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QPointer>

namespace Platform {

namespace {

// Neither hands out nor keeps a cookie. The requests also say so to Qt
// (CookieLoad/SaveControl Manual); the jar makes sure nothing slips past.
class RefusingCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
    bool insertCookie(const QNetworkCookie&) override { return false; }
    bool updateCookie(const QNetworkCookie&) override { return false; }
};

} // namespace

LinkMetadataProviderImpl::LinkMetadataProviderImpl(LinkFetchLimits limits, LinkAddressPolicy addressPolicy)
    : m_limits(limits)
    , m_addressPolicy(std::move(addressPolicy))
    , m_decodeQueue(makeSerialQueue(queueLabel("linkmeta.decode"), QueuePriority::Utility))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_network->setCookieJar(new RefusingCookieJar(m_network.get()));
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_network->setStrictTransportSecurityEnabled(false);
    m_network->setProxy(QNetworkProxy::NoProxy);
}

LinkMetadataProviderImpl::~LinkMetadataProviderImpl()
{
    // Fetches are children of the network manager and go with it, replies
    // first, without completing; pictures still on the decode queue find
    // their fetch gone when they come back.
    for (LinkFetch* fetch : m_network->findChildren<LinkFetch*>(Qt::FindDirectChildrenOnly))
        fetch->cancel();
    m_network.reset();
}

AnyCancellable LinkMetadataProviderImpl::fetchMetadata(const QUrl& url, Completion completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* fetch = new LinkFetch(
        m_nextFetchNumber++, *m_network, *m_decodeQueue, m_limits, m_addressPolicy, std::move(completion));
    fetch->setParent(m_network.get());
    fetch->start(url);
    return AnyCancellable([guard = QPointer<LinkFetch>(fetch)] {
        TOLVAN_REQUIRE_MAIN_THREAD();
        if (guard)
            guard->cancel();
    });
}

} // namespace Platform
