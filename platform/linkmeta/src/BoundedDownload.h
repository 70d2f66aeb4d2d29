#pragma once

#include <Platform/LinkAddressPolicy.h>
#include <Platform/Result.h>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>

class QHostInfo;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace Platform {

struct DownloadLimits {
    enum class Overflow {
        Cut, // keep the first maxBytes and stop there
        Refuse, // fail as TooLarge
    };

    int maxRedirects { 0 };
    std::chrono::milliseconds timeout { 0 };
    std::int64_t maxBytes { 0 };
    Overflow overflow { Overflow::Cut };
};

struct Download {
    QUrl url; // after redirects
    QByteArray bytes;
    QByteArray contentType; // the Content-Type header as sent
    int redirectCount { 0 };
    bool isCut { false }; // maxBytes stopped the reading
};

// One GET of an http or https address and the redirects it leads to, each
// checked before it is followed, read into memory within DownloadLimits.
// Each host is resolved here and every address it resolves to must pass the
// address policy (else AddressRefused); the request then goes to the first
// of those addresses, with the host's name in the Host header and for TLS,
// so the name is never looked up again behind the check.
// Redirects are followed here rather than by Qt, so their number and their
// schemes are ours to check. A reply is aborted as soon as its answer is
// known: a refused status, a size over the limit, a stop condition met.
//
// Main thread (where the network access manager lives). The completion runs
// once, from the event loop, unless cancel() or the destructor comes first.
// It runs inside the reply's signal handling, so it must not destroy the
// download then and there (deleteLater does).
class BoundedDownload final : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void(Result<Download>)>;
    // Asked after each read with all bytes so far and where the new ones
    // begin; true ends the download early, as a success.
    using StopCondition = std::function<bool(const QByteArray& bytes, qsizetype newFrom)>;

    BoundedDownload(QNetworkAccessManager& network, DownloadLimits limits, QByteArray accept,
        LinkAddressPolicy addressPolicy, QObject* parent);
    ~BoundedDownload() override;

    void setStopCondition(StopCondition condition) { m_stopCondition = std::move(condition); }
    // The address must already be http or https.
    void start(const QUrl& url, Completion completion);
    void cancel();

    // Whether a scheme may be fetched at all.
    static bool isFetchable(const QUrl& url);

private:
    void request(const QUrl& url);
    void hostResolved(const QHostInfo& info);
    void connectTo(const QHostAddress& address);
    // Fails on a turn of its own, as the completion never runs inside start().
    void failLater(Error error);
    void abortLookup();
    void handleHeaders();
    void readAvailable();
    void handleFinished();
    enum class Abort {
        Now, // outside the reply's signals
        Deferred, // from the reply's signals: with its deletion
    };

    void finish(Result<Download> result);
    void dropReply(Abort abort);

    QNetworkAccessManager& m_network;
    DownloadLimits m_limits;
    QByteArray m_accept;
    LinkAddressPolicy m_addressPolicy;
    // Each request (the first, each redirect) has its own number; a lookup
    // or a deferred failure of an earlier one finds it changed and stops.
    std::uint64_t m_requestNumber { 0 };
    int m_lookupId { -1 };
    StopCondition m_stopCondition;
    Completion m_completion;
    QPointer<QNetworkReply> m_reply;
    QTimer* m_timer;
    Download m_download;
    bool m_hasHandledHeaders { false };
};

} // namespace Platform
