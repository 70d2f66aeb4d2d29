#include <TolvanApp/Cards/PreviewImageCache.h>

#include <Platform/MainThreadCheck.h>

#include <algorithm>
#include <string>

namespace Tolvan {

// What the decode work reaches back through; reset when the cache goes.
struct PreviewImageCache::State {
    PreviewImageCache* cache;
};

PreviewImageCache::PreviewImageCache(std::shared_ptr<Platform::DispatchQueue> decodeQueue,
    Platform::DispatchQueue& mainQueue, qint64 maxBytes, const Platform::ImageDecodingLimits& limits)
    : m_decodeQueue(std::move(decodeQueue))
    , m_mainQueue(mainQueue)
    , m_maxBytes(maxBytes)
    , m_limits(limits)
    , m_state(std::make_shared<State>(State { this }))
{
}

PreviewImageCache::~PreviewImageCache() = default;

std::optional<QImage> PreviewImageCache::cachedImage(const PreviewImageKey& key)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return std::nullopt;
    m_recency.splice(m_recency.begin(), m_recency, found->second.recency);
    return found->second.image;
}

void PreviewImageCache::load(const PreviewImageKey& key, QByteArray bytes, QObject* receiver,
    std::function<void(const QImage&)> completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (std::optional<QImage> image = cachedImage(key)) {
        completion(*image);
        return;
    }
    auto [pending, isNew] = m_pending.try_emplace(key);
    pending->second.push_back(Waiter { receiver, std::move(completion) });
    if (!isNew)
        return;

    std::weak_ptr<State> state = m_state;
    m_decodeQueue->async([state, key, bytes = std::move(bytes), limits = m_limits, &mainQueue = m_mainQueue] {
        if (state.expired())
            return;
        Platform::Result<QImage> decoded = Platform::decodeImage(bytes, limits);
        QImage image = decoded ? std::move(decoded.value()) : QImage();
        const qsizetype byteCount = bytes.size();
        mainQueue.async([state, key, image = std::move(image), byteCount] {
            if (auto alive = state.lock())
                alive->cache->finishLoad(key, image, byteCount);
        });
    });
}

void PreviewImageCache::finishLoad(const PreviewImageKey& key, const QImage& image, qsizetype byteCount)
{
    if (image.isNull()) {
        m_logger->warning("Stored picture of " + key.objectID.description().toStdString() + " did not decode ("
            + std::to_string(byteCount) + " bytes)");
    }
    insert(key, image);
    const auto pending = m_pending.find(key);
    if (pending == m_pending.end())
        return;
    const std::vector<Waiter> waiters = std::move(pending->second);
    m_pending.erase(pending);
    for (const Waiter& waiter : waiters) {
        if (waiter.receiver)
            waiter.completion(image);
    }
}

qint64 PreviewImageCache::cost(const QImage& image)
{
    return std::max<qint64>(image.sizeInBytes(), kEntryBytes);
}

void PreviewImageCache::insert(const PreviewImageKey& key, const QImage& image)
{
    const qint64 added = cost(image);
    if (added > m_maxBytes)
        return;
    if (const auto old = m_entries.find(key); old != m_entries.end()) {
        m_cost -= cost(old->second.image);
        m_recency.erase(old->second.recency);
        m_entries.erase(old);
    }
    while (m_cost + added > m_maxBytes && !m_recency.empty())
        dropLeastRecentlyUsed();
    m_recency.push_front(key);
    m_entries.emplace(key, Entry { image, m_recency.begin() });
    m_cost += added;
}

void PreviewImageCache::dropLeastRecentlyUsed()
{
    const auto oldest = m_entries.find(m_recency.back());
    m_cost -= cost(oldest->second.image);
    m_entries.erase(oldest);
    m_recency.pop_back();
}

void PreviewImageCache::trim(qint64 bytes)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    while (m_cost > bytes && !m_recency.empty())
        dropLeastRecentlyUsed();
}

qint64 PreviewImageCache::costInBytes() const { return m_cost; }

std::shared_ptr<PreviewImageCache> previewImageCache(const TolvanDI::DI&)
{
    return TolvanDI::DI::mainThreadSingleton([] {
        return std::make_shared<PreviewImageCache>(
            std::shared_ptr<Platform::DispatchQueue>(
                Platform::makeSerialQueue(Platform::queueLabel("cards.images"), Platform::QueuePriority::UserInitiated)),
            Platform::DispatchQueue::main());
    });
}

} // namespace Tolvan
