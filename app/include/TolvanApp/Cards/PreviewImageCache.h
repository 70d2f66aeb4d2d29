#pragma once

#include <TolvanDI/DI.h>
#include <TolvanLogging/InjectedLogger.h>

#include <Platform/DispatchQueue.h>
#include <Platform/ImageCodec.h>
#include <Platform/ObjectID.h>

#include <QByteArray>
#include <QImage>
#include <QPointer>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Tolvan {

// Which of an item's stored pictures an entry holds: one item may have two
// (a link's page image and its site icon).
enum class PreviewImageSlot { ImagePreview, FilePreview, LinkImage, LinkIcon };

struct PreviewImageKey {
    Platform::ObjectID objectID;
    PreviewImageSlot slot { PreviewImageSlot::ImagePreview };

    bool operator==(const PreviewImageKey&) const = default;
};

struct PreviewImageKeyHash {
    std::size_t operator()(const PreviewImageKey& key) const
    {
        return key.objectID.hash() * 31 + static_cast<std::size_t>(key.slot);
    }
};

// The decoded pictures of stored items, shared by every card, so that a card
// scrolled back into view or configured again draws at once and decoding
// never runs on the main thread.
//
// Stored bytes are decoded on the decode queue within the image codec's
// limits, and the result is handed back on the main queue: kept under the
// item's object ID and slot, then passed to every card that asked for it
// meanwhile (a card that is gone by then is skipped). Two requests for one key
// decode once. The cache keeps at most `maxBytes` of pixels, dropping the
// least recently used pictures first; a picture larger than that is handed
// out but not kept. Every kept entry, a remembered failure too, costs at
// least `kEntryBytes`, so that the bound also holds the number of entries.
// `trim` lets the least recently used pictures go down to a given size.
//
// Bytes that do not decode (damaged, of another format, over the limits) are
// remembered as a null image, so the card keeps its ground and the bytes are
// not decoded again; one log line names the object and the byte count.
//
// Main thread only, except the decoding. The decode queue's work holds the
// cache's state weakly: work that finishes after the cache is gone is
// dropped.
class PreviewImageCache {
public:
    // A few screens of cards' pictures while the panel is in use.
    static constexpr qint64 kDefaultMaxBytes = qint64 { 32 } * 1024 * 1024;
    static constexpr qint64 kEntryBytes = 256;

    PreviewImageCache(std::shared_ptr<Platform::DispatchQueue> decodeQueue, Platform::DispatchQueue& mainQueue,
        qint64 maxBytes = kDefaultMaxBytes, const Platform::ImageDecodingLimits& limits = {});
    ~PreviewImageCache();
    PreviewImageCache(const PreviewImageCache&) = delete;
    PreviewImageCache& operator=(const PreviewImageCache&) = delete;

    // The picture kept for `key` (null when its bytes did not decode), marked
    // as just used; none when it is not kept.
    std::optional<QImage> cachedImage(const PreviewImageKey& key);

    // Decodes `bytes` for `key` unless a decode of it is under way, then calls
    // `completion` on the main queue with the picture (null when the bytes do
    // not decode) while `receiver` lives. Calls it at once when the picture is
    // kept already.
    void load(const PreviewImageKey& key, QByteArray bytes, QObject* receiver,
        std::function<void(const QImage&)> completion);

    // Drops the least recently used pictures until at most `bytes` are kept.
    void trim(qint64 bytes);

    // The bytes the kept entries cost now.
    qint64 costInBytes() const;
    qint64 maxBytes() const { return m_maxBytes; }

private:
    struct Waiter {
        QPointer<QObject> receiver;
        std::function<void(const QImage&)> completion;
    };
    struct Entry {
        QImage image;
        std::list<PreviewImageKey>::iterator recency;
    };
    struct State;

    void finishLoad(const PreviewImageKey& key, const QImage& image, qsizetype byteCount);
    void insert(const PreviewImageKey& key, const QImage& image);
    static qint64 cost(const QImage& image);
    void dropLeastRecentlyUsed();

    std::shared_ptr<Platform::DispatchQueue> m_decodeQueue;
    Platform::DispatchQueue& m_mainQueue;
    qint64 m_maxBytes;
    Platform::ImageDecodingLimits m_limits;
    std::unordered_map<PreviewImageKey, Entry, PreviewImageKeyHash> m_entries;
    std::list<PreviewImageKey> m_recency; // most recent first
    std::unordered_map<PreviewImageKey, std::vector<Waiter>, PreviewImageKeyHash> m_pending;
    qint64 m_cost { 0 };
    std::shared_ptr<State> m_state;
    TolvanLogging::InjectedLogger m_logger { "PreviewImageCache" };
};

// The one cache of the process, decoding on a serial queue of its own. First
// resolved on the main thread.
std::shared_ptr<PreviewImageCache> previewImageCache(const TolvanDI::DI&);

} // namespace Tolvan
