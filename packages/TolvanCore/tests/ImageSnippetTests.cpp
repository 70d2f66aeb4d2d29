/*
 * Exercises image items from pasteboard content to stored values: how the preview is scaled and
 * encoded, how the checksum is derived, and which content yields no item. Tests build pasteboard
 * items from generated pictures, pass them to make() with the fixture's context, and read the
 * resulting item back. The checksum test needs no store, because checksum() works on pasteboard
 * items alone. The last part checks the text form of sizes in both directions, without an item.
 */
#include <TolvanCore/ImageSnippet.h>

#include "ModelTestSupport.h"

#include <xxhash.h>

#include <gtest/gtest.h>

namespace TolvanCore {
namespace {

using ModelTesting::imageItem;
using ModelTesting::solidImage;

class ImageSnippetTest : public ModelTesting::ModelTest {};

// Computes the expected checksum apart from the tested code: XXH3 with seed 0, taken as signed,
// XORed with the byte count and written in decimal. The signed cast matters, since a hash with its
// top bit set prints as a negative number. For "tiff bytes" the hash is XORed with 10.
QString expectedHash(const QByteArray& bytes)
{
    const auto hash = static_cast<std::int64_t>(XXH3_64bits_withSeed(bytes.constData(), size_t(bytes.size()), 0));
    return QString::number(hash ^ std::int64_t(bytes.size()));
}

struct FitCase {
    const char* name;
    QSize source;
    QSize preview;
};

class ImagePreviewFitTest : public ModelTesting::ModelTest, public testing::WithParamInterface<FitCase> {};

TEST_P(ImagePreviewFitTest, FitsThePreviewAndKeepsTheImageSize)
{
    ImageSnippet* item = ImageSnippet::make({ imageItem(solidImage(GetParam().source.width(), GetParam().source.height(), Qt::blue)) },
        context());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->preview().size(), GetParam().preview);
    EXPECT_EQ(item->imageSize(), QSizeF(GetParam().source));
    // The factory's preview is JPEG.
    EXPECT_TRUE(item->bytesValue("preview")->startsWith("\xff\xd8"));
}

// The sizes fit a box of 280 by 230 with one scale for both sides, the smaller of 280/width and
// 230/height, capped at 1. For 100 by 1000 that is min(2.8, 0.23), giving 23 by 230; 100 by 100
// would allow 2.3 and so stays as it is.
const FitCase kFits[] = {
    { "wide", { 1000, 100 }, { 280, 28 } },
    { "tall", { 100, 1000 }, { 23, 230 } },
    { "small_kept", { 100, 100 }, { 100, 100 } },
    { "equal_ratios", { 560, 460 }, { 280, 230 } },
};

// GoogleTest makes test names from the row names, so these must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ImagePreviewFitTest, testing::ValuesIn(kFits),
    [](const auto& row) { return std::string(row.param.name); });

// A picture with clear parts keeps them in its preview (so its card shows
// the checkerboard there, not black), whatever the image's format.
TEST_F(ImageSnippetTest, APictureWithTransparentPixelsKeepsThemInItsPreview)
{
    // The format needs an alpha channel, or the clear pixels written below could not be stored.
    QImage picture = solidImage(600, 300, Qt::red).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 200; ++x)
            picture.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
    ImageSnippet* item = ImageSnippet::make({ imageItem(picture) }, context());
    ASSERT_NE(item, nullptr);
    const QImage preview = item->preview();
    // The scale is 280/600, so the clear part ends near column 93 (200 * 280/600). The probes at
    // columns 10 and 250 stay well away from that edge, where scaling may blend colours.
    ASSERT_EQ(preview.size(), QSize(280, 140));
    EXPECT_EQ(qAlpha(preview.pixel(10, 70)), 0) << "clear where the picture is clear";
    EXPECT_EQ(QColor(preview.pixel(250, 70)), QColor(Qt::red));
    // JPEG has no alpha channel, so this preview has to be PNG, told here by its signature.
    EXPECT_TRUE(item->bytesValue("preview")->startsWith("\x89PNG"));
}

TEST(ImageSnippetChecksumTest, IsTheFixedSeedHashOfTheFirstItemsImageBytes)
{
    const QByteArray png = ModelTesting::pngOf(solidImage(4, 4, Qt::red));
    PasteboardItem item;
    item.setData(png, "public.png");
    EXPECT_EQ(ImageSnippet::checksum({ item }), expectedHash(png));

    PasteboardItem tiffOnly;
    tiffOnly.setData("tiff bytes", "public.tiff");
    EXPECT_EQ(ImageSnippet::checksum({ tiffOnly }), expectedHash("tiff bytes"));

    // No items give no checksum, and neither does a text item in front of a picture, because the
    // later item is not searched.
    EXPECT_FALSE(ImageSnippet::checksum({}));
    EXPECT_FALSE(ImageSnippet::checksum({ PasteboardItem::textItem("x"), item }));
}

TEST_F(ImageSnippetTest, UndecodablePngStillGivesAChecksumAndTheNextTypeGivesTheImage)
{
    // The checksum takes the PNG bytes without decoding them, while the image comes from the next
    // type that does decode. Both must hold for one item.
    PasteboardItem item;
    item.setData("not a png", "public.png");
    item.setData(ModelTesting::pngOf(solidImage(10, 20, Qt::green)), "public.tiff");
    EXPECT_EQ(ImageSnippet::checksum({ item }), expectedHash("not a png"));
    ImageSnippet* snippet = ImageSnippet::make({ item }, context());
    ASSERT_NE(snippet, nullptr);
    EXPECT_EQ(snippet->imageSize(), QSizeF(10, 20));
}

TEST_F(ImageSnippetTest, NoImageInsertsNothing)
{
    EXPECT_EQ(ImageSnippet::make({ PasteboardItem::textItem("x") }, context()), nullptr);
    EXPECT_EQ(ImageSnippet::make({}, context()), nullptr);
    // Refused content must also leave the context untouched, with nothing for a later save to
    // write.
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(ImageSnippetTest, AMissingPreviewReadsAsAnEmptyImage)
{
    ImageSnippet* item = ImageSnippet::make({ imageItem(solidImage(5, 5, Qt::red)) }, context());
    ASSERT_NE(item, nullptr);
    item->setValue("preview", Platform::Value());
    EXPECT_TRUE(item->preview().isNull());
}

TEST_F(ImageSnippetTest, SharingItemsAreTheImagesAndPlainTextIsTheContent)
{
    // The text item sits between two pictures: sharing drops it and keeps 2 of 3, while the plain
    // text form returns all three in order.
    const std::vector<PasteboardItem> items { imageItem(solidImage(2, 2, Qt::red)), PasteboardItem::textItem("x"),
        imageItem(solidImage(3, 3, Qt::blue)) };
    ImageSnippet* item = ImageSnippet::make(items, context());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->sharingItems().size(), 2u);
    EXPECT_EQ(item->plainTextPasteboardItems(), items);
}

struct SizeTextCase {
    const char* name;
    QString text;
    QSizeF size;
};

class SizeTextTest : public testing::TestWithParam<SizeTextCase> {};

TEST_P(SizeTextTest, ReadsThePlatformForm) { EXPECT_EQ(sizeFromText(GetParam().text), GetParam().size); }

// Text that is not two numbers in braces reads as a zero size, so callers get no separate sign of
// a failed parse.
const SizeTextCase kSizeTexts[] = {
    { "integers", "{280, 28}", { 280, 28 } },
    { "fractions", "{12.5, 3.25}", { 12.5, 3.25 } },
    { "garbage", "280x28", { 0, 0 } },
    { "empty", "", { 0, 0 } },
};

INSTANTIATE_TEST_SUITE_P(Cases, SizeTextTest, testing::ValuesIn(kSizeTexts),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SizeTextTest, WritesThePlatformForm) { EXPECT_EQ(sizeToText({ 280, 28 }), "{280, 28}"); }

} // namespace
} // namespace TolvanCore
