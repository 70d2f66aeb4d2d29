/*
 * Checks the fake provider's bookkeeping: fetches can be answered in any order, a cancelled one is
 * recorded but not answered, and cancelling after the provider is gone does no harm.
 */
#include <FakeLinkMetadataProvider.h>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

const QUrl kFirst(QStringLiteral("https://example.org/a"));
const QUrl kSecond(QStringLiteral("https://example.org/b"));

TEST(FakeLinkMetadataProviderTest, AnswersOnlyWhatIsStillWanted)
{
    FakeLinkMetadataProvider provider;
    QList<QUrl> answered;
    const auto record = [&](Result<LinkMetadata> result) { answered.append(result->url); };

    AnyCancellable first = provider.fetchMetadata(kFirst, record);
    AnyCancellable second = provider.fetchMetadata(kSecond, record);
    // Asks for the first address again, so that one fetch of it is cancelled while the other stays
    // pending.
    AnyCancellable dropped = provider.fetchMetadata(kFirst, record);
    dropped.cancel();
    EXPECT_EQ(provider.requestedUrls(), QList<QUrl>({ kFirst, kSecond, kFirst }));
    EXPECT_EQ(provider.pendingCount(), 2);

    EXPECT_TRUE(provider.complete(kSecond, LinkMetadata { kSecond, {}, {}, {} }));
    EXPECT_TRUE(provider.complete(kFirst, LinkMetadata { kFirst, {}, {}, {} }));
    // The address was asked for twice, but one fetch is answered and the other cancelled, so none
    // is left.
    EXPECT_FALSE(provider.complete(kFirst, LinkMetadata { kFirst, {}, {}, {} }));
    EXPECT_EQ(answered, QList<QUrl>({ kSecond, kFirst }));
    EXPECT_EQ(provider.pendingCount(), 0);
}

TEST(FakeLinkMetadataProviderTest, CancellableMayOutliveTheProvider)
{
    // Declared outside the block so that it lives longer than the provider; cancel() then finds
    // its weak pointer expired.
    AnyCancellable fetching;
    {
        FakeLinkMetadataProvider provider;
        fetching = provider.fetchMetadata(kFirst, [](auto) {});
    }
    fetching.cancel();
}

} // namespace
