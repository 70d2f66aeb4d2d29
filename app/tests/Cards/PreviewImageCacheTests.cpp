/*
 * Checks a cache of decoded pictures, keyed by item and slot, with two queues that run only when a
 * test drains them: one for the decodes and one standing for the main queue. A test asks for
 * pictures with load(), runs both queues with settle(), and then compares what reached m_delivered
 * with what cachedImage() still holds. Because a decode waits for its queue to be drained, the
 * time between request and result can be examined too.
 */
#include <TolvanApp/Cards/PreviewImageCache.h>

#include <TolvanCore/TolvanModel.h>

#include <Platform/ImageCodec.h>
#include <Platform/ManagedObjectModel.h>

#include <ManualQueue.h>

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Tolvan {
namespace {

QByteArray pngOf(int side, QColor colour)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    return Platform::encodePng(image).value();
}

class PreviewImageCacheTest : public testing::Test {
protected:
    // The one item most tests look at.
    PreviewImageKey key(PreviewImageSlot slot = PreviewImageSlot::ImagePreview) const { return { m_item, slot }; }
    // The tests rely on each call giving a key that differs from the earlier ones, although the
    // arguments are the same. Keep the returned key to ask for the same picture again.
    PreviewImageKey anotherItem() const
    {
        return { Platform::ObjectID::makeTemporary(*m_model->entity("ImageSnippet"), 1), PreviewImageSlot::ImagePreview };
    }
    // Decodes everything asked for and hands the results back.
    void settle()
    {
        // The decode queue goes first because its work leads to results on the main queue. Drained
        // the other way round, those results would still be waiting when this returns.
        m_decode->drain();
        m_main.drain();
    }
    // A cache whose bound holds `images` pictures of `side` pixels square.
    void bound(int images, int side)
    {
        // Four bytes a pixel, as in the ARGB32 pictures of pngOf(): bound(2, 16) gives 2 * 16 * 16
        // * 4 = 2048 bytes. Starting with a qint64 keeps the whole product in 64 bits.
        m_cache = std::make_unique<PreviewImageCache>(m_decode, m_main, qint64 { images } * side * side * 4);
    }
    // Loads `bytes` for `key` and notes each picture handed back.
    void load(const PreviewImageKey& key, const QByteArray& bytes, QObject* receiver = nullptr)
    {
        // The receiver decides whether the picture is still wanted. The default one lives as long
        // as the fixture, whose m_delivered the callback fills.
        m_cache->load(key, bytes, receiver ? receiver : &m_receiver, [this](const QImage& image) { m_delivered.push_back(image); });
    }

    std::shared_ptr<const Platform::ManagedObjectModel> m_model = TolvanCore::makeTolvanModel();
    Platform::ObjectID m_item = Platform::ObjectID::makeTemporary(*m_model->entity("ImageSnippet"), 1);
    std::shared_ptr<Platform::ManualQueue> m_decode = std::make_shared<Platform::ManualQueue>("decode");
    Platform::ManualQueue m_main { "main" };
    // Declared after both queues because it is built from them; members are destroyed in reverse
    // order, so the cache goes before them.
    std::unique_ptr<PreviewImageCache> m_cache = std::make_unique<PreviewImageCache>(m_decode, m_main);
    QObject m_receiver;
    std::vector<QImage> m_delivered;
};

TEST_F(PreviewImageCacheTest, DecodesOffTheMainQueueOnceForEveryoneWaiting)
{
    const PreviewImageKey item = key();
    load(item, pngOf(8, Qt::red));
    load(item, pngOf(8, Qt::red));
    EXPECT_FALSE(m_cache->cachedImage(item)) << "nothing is kept before the decode ran";
    EXPECT_EQ(m_decode->pendingCount(), 1u);
    EXPECT_TRUE(m_delivered.empty());

    settle();
    ASSERT_EQ(m_delivered.size(), 2u);
    EXPECT_EQ(m_delivered[0].pixelColor(3, 3), QColor(Qt::red));
    ASSERT_TRUE(m_cache->cachedImage(item));
    EXPECT_EQ(m_cache->cachedImage(item)->size(), QSize(8, 8));

    // These bytes are no picture, so a second decode could not give the 8 by 8 result expected
    // below. The third delivery also has to come without settle().
    load(item, QByteArray("not decoded again"));
    EXPECT_EQ(m_decode->pendingCount(), 0u);
    ASSERT_EQ(m_delivered.size(), 3u) << "a kept picture is handed back at once";
    EXPECT_EQ(m_delivered[2].size(), QSize(8, 8));
}

TEST_F(PreviewImageCacheTest, SlotsOfOneItemAreKeptApart)
{
    load(key(PreviewImageSlot::LinkImage), pngOf(8, Qt::red));
    load(key(PreviewImageSlot::LinkIcon), pngOf(4, Qt::blue));
    settle();
    EXPECT_EQ(m_cache->cachedImage(key(PreviewImageSlot::LinkImage))->size(), QSize(8, 8));
    EXPECT_EQ(m_cache->cachedImage(key(PreviewImageSlot::LinkIcon))->size(), QSize(4, 4));
}

TEST_F(PreviewImageCacheTest, UndecodableBytesAreRememberedAsNoPicture)
{
    load(key(), QByteArray("GIF89a not one of ours"));
    settle();
    ASSERT_EQ(m_delivered.size(), 1u);
    EXPECT_TRUE(m_delivered[0].isNull());
    // A result holding a null image means that decoding was tried and failed, while an empty
    // result means that nothing is kept for the key.
    ASSERT_TRUE(m_cache->cachedImage(key()));
    EXPECT_TRUE(m_cache->cachedImage(key())->isNull());
    // The bytes are good this time, yet no decode is queued: the remembered failure answers for
    // the key, whatever bytes come with it.
    load(key(), pngOf(8, Qt::red));
    EXPECT_EQ(m_decode->pendingCount(), 0u);
}

TEST_F(PreviewImageCacheTest, ARequesterThatIsGoneIsSkipped)
{
    auto card = std::make_unique<QObject>();
    load(key(), pngOf(8, Qt::red), card.get());
    card.reset();
    settle();
    EXPECT_TRUE(m_delivered.empty());
    EXPECT_TRUE(m_cache->cachedImage(key())) << "the picture is kept for the next card";
}

TEST_F(PreviewImageCacheTest, ACacheGoneBeforeTheDecodeDropsItsResult)
{
    load(key(), pngOf(8, Qt::red));
    // The fixture shares the decode queue, so the queue outlives the cache and settle() drains it
    // with no cache left to take the result.
    m_cache.reset();
    settle();
    EXPECT_TRUE(m_delivered.empty());
}

// The bound holds two pictures: the least recently used one goes first.
TEST_F(PreviewImageCacheTest, DropsTheLeastRecentlyUsedPastItsBound)
{
    bound(2, 16);
    const PreviewImageKey first = anotherItem(), second = anotherItem(), third = anotherItem();
    load(first, pngOf(16, Qt::red));
    load(second, pngOf(16, Qt::green));
    settle();
    ASSERT_TRUE(m_cache->cachedImage(first)); // now more recent than the second
    // Each picture costs 16 * 16 * 4 = 1024 bytes, so a third would make 3072 against a bound of
    // 2048 and one has to go.
    load(third, pngOf(16, Qt::blue));
    settle();
    EXPECT_TRUE(m_cache->cachedImage(first));
    EXPECT_FALSE(m_cache->cachedImage(second));
    EXPECT_TRUE(m_cache->cachedImage(third));
    EXPECT_LE(m_cache->costInBytes(), m_cache->maxBytes());
}

// Trimmed (no list shows cards), the cache keeps the pictures used last
// within the bytes given, and takes new ones up to its bound again after.
TEST_F(PreviewImageCacheTest, TrimmingKeepsTheLastUsedPicturesWithinTheBytesGiven)
{
    bound(4, 16);
    std::vector<PreviewImageKey> keys;
    for (int index = 0; index < 4; ++index) {
        keys.push_back(anotherItem());
        load(keys.back(), pngOf(16, Qt::red));
    }
    settle();
    ASSERT_TRUE(m_cache->cachedImage(keys[0])); // now the most recent
    // Room for 2048 of the 4096 bytes held. From the latest use backwards the order is 0, 3, 2, 1,
    // so 0 and 3 stay.
    m_cache->trim(2 * 16 * 16 * 4);
    EXPECT_TRUE(m_cache->cachedImage(keys[0]));
    EXPECT_TRUE(m_cache->cachedImage(keys[3]));
    EXPECT_FALSE(m_cache->cachedImage(keys[1]));
    EXPECT_FALSE(m_cache->cachedImage(keys[2]));
    EXPECT_EQ(m_cache->costInBytes(), 2 * 16 * 16 * 4);
    m_cache->trim(0);
    EXPECT_EQ(m_cache->costInBytes(), 0);
    load(keys[1], pngOf(16, Qt::red));
    settle();
    EXPECT_TRUE(m_cache->cachedImage(keys[1]));
}

// Remembered failures count against the bound too: damaged pictures, one
// after another, never make the cache grow past it.
TEST_F(PreviewImageCacheTest, RememberedFailuresStayWithinTheBound)
{
    bound(1, 16);
    // A new key each round makes a hundred separate failures; with one key the first failure would
    // answer for the rest.
    for (int index = 0; index < 100; ++index)
        load(anotherItem(), QByteArray("GIF89a not one of ours"));
    settle();
    EXPECT_LE(m_cache->costInBytes(), m_cache->maxBytes());
    EXPECT_GT(m_cache->costInBytes(), 0);
    EXPECT_LE(m_cache->costInBytes() / PreviewImageCache::kEntryBytes, 16 * 16 * 4 / PreviewImageCache::kEntryBytes);
}

TEST_F(PreviewImageCacheTest, APictureOverTheBoundIsHandedOutButNotKept)
{
    bound(1, 16);
    // 17 * 17 * 4 = 1156 bytes against a bound of 1024, so this picture would not fit even in an
    // empty cache.
    load(key(), pngOf(17, Qt::red));
    settle();
    ASSERT_EQ(m_delivered.size(), 1u);
    EXPECT_EQ(m_delivered[0].size(), QSize(17, 17));
    EXPECT_FALSE(m_cache->cachedImage(key()));
    EXPECT_EQ(m_cache->costInBytes(), 0);
}

} // namespace
} // namespace Tolvan
