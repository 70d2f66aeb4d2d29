/*
 * Checks the in-memory pasteboard by itself: how its count moves, how it hands out content, how an
 * injected failure behaves and what it records of writes. Content given to setItems is read back
 * item by item as it stands, whereas writeItems keeps a copy of what was given and holds a merged
 * form as its content. Readings return an optional around a Result, so a test checks first that an
 * answer came at all and then that it is not an error.
 */
#include <InMemoryPasteboard.h>
#include <MainLoop.h>
#include <PasteboardPrinters.h>
#include <PasteboardReading.h>
#include <Platform/PasteboardError.h>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

// The first type gets std::nullopt in place of bytes, so it appears in a listing but gives no data
// when the items are read.
SystemPasteboardItem itemListing(const char* typeWithoutBytes, std::pair<QString, QByteArray> entry)
{
    SystemPasteboardItem item;
    item.setData(QString::fromUtf8(typeWithoutBytes), std::nullopt);
    item.setData(entry.first, entry.second);
    return item;
}

TEST(InMemoryPasteboardTest, StartsAtTheGivenCount)
{
    InMemoryPasteboard pasteboard(41);
    EXPECT_EQ(pasteboard.changeCount(), 41);
    pasteboard.setItems({ { { "public.png", "png" } } });
    EXPECT_EQ(pasteboard.changeCount(), 42);
}

TEST(InMemoryPasteboardTest, AnotherProgramsCopyKeepsItsItemsAndTypesWithoutBytes)
{
    InMemoryPasteboard pasteboard;
    pasteboard.setItems({ itemListing("com.example.lazy", { "public.utf8-plain-text", "a" }), { { "public.png", "png" } } });

    const auto listing = readListingNow(pasteboard);
    ASSERT_TRUE(listing && *listing);
    EXPECT_EQ((*listing)->itemTypes,
        (std::vector<QStringList> { { "com.example.lazy", "public.utf8-plain-text" }, { "public.png" } }));
    EXPECT_EQ((*listing)->allTypes(), QStringList({ "com.example.lazy", "public.utf8-plain-text", "public.png" }));

    PasteboardListing wanted = **listing;
    // Asks for nothing of the second item. Its place is kept, so two items still come back, the
    // second one empty.
    wanted.itemTypes[1].clear();
    const auto items = readItemsNow(pasteboard, wanted);
    ASSERT_TRUE(items && *items);
    EXPECT_EQ(**items, (std::vector<SystemPasteboardItem> { { { "public.utf8-plain-text", "a" } }, {} }));
    // A type without bytes counts as fetched although it gave nothing, while public.png was not
    // wanted and so is not fetched.
    EXPECT_EQ(pasteboard.fetchedTypes(), QStringList({ "com.example.lazy", "public.utf8-plain-text" }));
}

TEST(InMemoryPasteboardTest, AFailureEndsOnlyTheNextReading)
{
    InMemoryPasteboard pasteboard;
    pasteboard.setItems({ { { "public.png", "png" } } });
    pasteboard.failNextRead(pasteboardError(PasteboardErrorCode::Timeout, "hung"));
    const auto failed = readListingNow(pasteboard);
    ASSERT_TRUE(failed && !*failed);
    EXPECT_TRUE(hasCode(failed->error(), PasteboardErrorCode::Timeout));

    const auto listing = readListingNow(pasteboard);
    ASSERT_TRUE(listing && *listing);
    // Set only after a listing has succeeded, so that the failure meets the reading of items,
    // which must then end before any type is fetched.
    pasteboard.failNextRead(pasteboardError(PasteboardErrorCode::Timeout, "hung"));
    const auto items = readItemsNow(pasteboard, **listing);
    ASSERT_TRUE(items && !*items);
    EXPECT_TRUE(pasteboard.fetchedTypes().isEmpty());
}

TEST(InMemoryPasteboardTest, KeepsTheWrittenItemsAsGivenBesideTheMergedContent)
{
    InMemoryPasteboard pasteboard;
    const std::vector<SystemPasteboardItem> written { { { "public.png", "one" }, { "app.tolvan.Tolvan", "" } },
        { { "public.png", "two" }, { "app.tolvan.Tolvan", "" } } };
    pasteboard.writeItems(written);
    pasteboard.clearContents();
    EXPECT_EQ(pasteboard.lastWrittenItems(), written);
    EXPECT_EQ(pasteboard.writeCount(), 1);
    EXPECT_EQ(pasteboard.clearCount(), 1);

    // The clear above emptied the content, so the items are written again. Both types of the
    // second item already stand in the first, so merging leaves one item, with "one" for
    // public.png.
    pasteboard.writeItems(written);
    EXPECT_EQ(pasteboard.items(), (std::vector<SystemPasteboardItem> { { { "public.png", "one" }, { "app.tolvan.Tolvan", "" } } }));
}

} // namespace
