/*
 * Keeps fetches in a list until a test answers or cancels them. The list holds the shared pointers
 * and a cancellable only a weak one, so being in the list is what makes a fetch pending.
 */
#include "FakeLinkMetadataProvider.h"

namespace Platform {

QList<QUrl> FakeLinkMetadataProvider::requestedUrls() const { return m_requested; }

int FakeLinkMetadataProvider::pendingCount() const { return static_cast<int>(m_pending.size()); }

bool FakeLinkMetadataProvider::complete(const QUrl& url, Result<LinkMetadata> result)
{
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i]->url != url)
            continue;
        // Taken off the list before the completion runs, so the callback may start or cancel
        // fetches without disturbing this loop.
        const std::shared_ptr<Pending> pending = m_pending.takeAt(i);
        Completion completion = std::move(pending->completion);
        completion(std::move(result));
        return true;
    }
    return false;
}

AnyCancellable FakeLinkMetadataProvider::fetchMetadata(const QUrl& url, Completion completion)
{
    m_requested.append(url);
    auto pending = std::make_shared<Pending>(Pending { url, std::move(completion) });
    m_pending.append(pending);
    return AnyCancellable([this, weak = std::weak_ptr<Pending>(pending)] {
        // The lock fails once the fetch was answered or the provider destroyed, and then `this` is
        // not touched.
        if (const std::shared_ptr<Pending> cancelled = weak.lock())
            m_pending.removeOne(cancelled);
    });
}

} // namespace Platform
