#pragma once

#include <Platform/LinkMetadataProvider.h>

#include <QList>

#include <memory>

namespace Platform {

// A provider that goes to no network: it records each fetch, and the test
// answers them with complete(). Cancelled fetches (the cancellable cancelled
// or dropped) are never answered. Main thread, like the real one; complete()
// runs the completion before it returns.
class FakeLinkMetadataProvider final : public LinkMetadataProvider {
public:
    FakeLinkMetadataProvider() = default;
    FakeLinkMetadataProvider(const FakeLinkMetadataProvider&) = delete;
    FakeLinkMetadataProvider& operator=(const FakeLinkMetadataProvider&) = delete;

    // Every address asked for, in order, cancelled ones included.
    QList<QUrl> requestedUrls() const;
    // Fetches neither answered nor cancelled.
    int pendingCount() const;
    // Answers the oldest pending fetch of the address; false when there is none.
    bool complete(const QUrl& url, Result<LinkMetadata> result);

    // LinkMetadataProvider
    [[nodiscard]] AnyCancellable fetchMetadata(const QUrl& url, Completion completion) override;

private:
    struct Pending {
        QUrl url;
        Completion completion;
    };

    QList<QUrl> m_requested;
    QList<std::shared_ptr<Pending>> m_pending;
};

} // namespace Platform
