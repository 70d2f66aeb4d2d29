/*
 * Checks the image helpers for resizing, bitmaps, dominant and accent colours and encoding, and
 * the test for text attributes. Most of it is tables of named cases, each fed to one parameterized
 * test; the inputs are small images painted in code, so every expected size or colour can be
 * worked out by hand. Operations that cannot give a result are expected to return an empty
 * optional, which is why results are checked with has_value before they are used.
 */
#include <TolvanCore/ImageProcessing.h>

#include <Platform/AttributedString.h>
#include <Platform/ImageCodec.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace TolvanCore {
namespace {

// The size is in pixels. Setting the ratio afterwards leaves the pixels alone and changes only how
// many points they cover.
QImage solidImage(QSize size, QColor color, qreal devicePixelRatio = 1.0)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

// maxSize is a limit in points; expected is the pixel size of the result, which has ratio 1.
struct FitCase {
    const char* name;
    QImage image;
    QSizeF maxSize;
    QSize expected;
};

// GoogleTest finds PrintTo through the argument's namespace and shows the row's name in messages
// instead of a dump of its bytes.
void PrintTo(const FitCase& row, std::ostream* out) { *out << row.name; }

const QSizeF kPreviewSize { 280, 230 };

// The smaller of the two side ratios sets the scale. For the wide row that is 280 / 1000 = 0.28,
// so 100 becomes 28; for the tall row it is 230 / 1000 = 0.23, so 100 becomes 23. In the row with
// equal ratios both are 0.5.
const FitCase kFitCases[] = {
    { "wide", solidImage({ 1000, 100 }, Qt::red), kPreviewSize, { 280, 28 } },
    { "tall", solidImage({ 100, 1000 }, Qt::red), kPreviewSize, { 23, 230 } },
    { "small_is_not_enlarged", solidImage({ 100, 100 }, Qt::red), kPreviewSize, { 100, 100 } },
    { "equal_ratios_width_from_height", solidImage({ 560, 460 }, Qt::red), kPreviewSize, { 280, 230 } },
    { "exactly_the_maximum", solidImage({ 280, 230 }, Qt::red), kPreviewSize, { 280, 230 } },
    // 45 × 280 / 560 = 22.5, rounded away from zero.
    { "half_rounds_up", solidImage({ 560, 45 }, Qt::red), kPreviewSize, { 280, 23 } },
    // 200 by 200 pixels at ratio 2 is 100 by 100 points: it fits as it is,
    // drawn at one pixel per point.
    { "sizes_are_points", solidImage({ 200, 200 }, Qt::red, 2.0), kPreviewSize, { 100, 100 } },
    // 1 × 280 / 10000 rounds to 0; a preview of one point keeps the item.
    { "thin_side_kept_at_one", solidImage({ 10000, 1 }, Qt::red), kPreviewSize, { 280, 1 } },
};

class ResizeToFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(ResizeToFitTest, GivesTheSizeOfTheRules)
{
    const auto fitted = resizedToFit(GetParam().image, GetParam().maxSize);

    ASSERT_TRUE(fitted.has_value());
    EXPECT_EQ(fitted->size(), GetParam().expected);
    // Holds for the row with ratio 2 as well: the source's ratio must not carry over to the
    // result.
    EXPECT_EQ(fitted->devicePixelRatio(), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResizeToFitTest, ::testing::ValuesIn(kFitCases),
    [](const auto& row) { return std::string(row.param.name); });

// The call is kept as a function so that it runs inside the test, not while the static table is
// being built.
struct NoImageCase {
    const char* name;
    std::function<std::optional<QImage>()> operation;
};

void PrintTo(const NoImageCase& row, std::ostream* out) { *out << row.name; }

// NaN compares false with every number, so a check such as width <= 0 does not catch it. 1e12 is
// beyond the range of int, in which QImage holds its sides. A bitmap limit of 0.5 leaves less than
// one whole pixel.
const NoImageCase kNoImageCases[] = {
    { "resize_to_zero_width", [] { return resizedTo(solidImage({ 10, 10 }, Qt::red), QSizeF(0, 10)); } },
    { "resize_to_zero_height", [] { return resizedTo(solidImage({ 10, 10 }, Qt::red), QSizeF(10, 0)); } },
    { "resize_to_negative", [] { return resizedTo(solidImage({ 10, 10 }, Qt::red), QSizeF(-3, 10)); } },
    { "resize_to_nan", [] { return resizedTo(solidImage({ 10, 10 }, Qt::red), QSizeF(std::nan(""), 10)); } },
    { "resize_to_huge", [] { return resizedTo(solidImage({ 10, 10 }, Qt::red), QSizeF(1e12, 1e12)); } },
    { "resize_null_image", [] { return resizedTo(QImage(), QSizeF(10, 10)); } },
    { "fit_null_image", [] { return resizedToFit(QImage(), kPreviewSize); } },
    { "fit_into_zero", [] { return resizedToFit(solidImage({ 10, 10 }, Qt::red), QSizeF(0, 0)); } },
    { "bitmap_of_null_image", [] { return bitmap(QImage(), QSizeF(128, 128)); } },
    { "bitmap_under_one_pixel", [] { return bitmap(solidImage({ 10, 10 }, Qt::red), QSizeF(0.5, 128)); } },
};

class NoImageTest : public ::testing::TestWithParam<NoImageCase> {};

TEST_P(NoImageTest, GivesNoImage) { EXPECT_FALSE(GetParam().operation().has_value()); }

INSTANTIATE_TEST_SUITE_P(Cases, NoImageTest, ::testing::ValuesIn(kNoImageCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ImageResizeTest, ResizeStretchesToTheExactSizeAndCoversFractions)
{
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    // Paints the left half red over the blue, so a stretched copy shows whether the sides kept
    // their places.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            image.setPixelColor(x, y, Qt::red);

    const auto stretched = resizedTo(image, QSizeF(10, 40));
    ASSERT_TRUE(stretched.has_value());
    EXPECT_EQ(stretched->size(), QSize(10, 40));
    // Samples the outermost columns, away from the seam in the middle, where scaling may blend the
    // two colours.
    EXPECT_EQ(stretched->pixelColor(0, 20), QColor(Qt::red));
    EXPECT_EQ(stretched->pixelColor(9, 20), QColor(Qt::blue));

    const auto fractional = resizedTo(image, QSizeF(10.2, 4.5));
    ASSERT_TRUE(fractional.has_value());
    // Fractions go up to the next whole pixel: 10.2 becomes 11, where rounding to the nearest
    // would give 10. This differs from resizedToFit, which rounds.
    EXPECT_EQ(fractional->size(), QSize(11, 5));
}

TEST(ImageBitmapTest, SidesAreLimitedSeparately)
{
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::green);
    image.setPixelColor(199, 99, Qt::red);

    const auto squeezed = bitmap(image, QSizeF(128, 128));
    ASSERT_TRUE(squeezed.has_value());
    // Only the width is over its limit, so 200 becomes 128 while 100 stays. The proportions are
    // not kept.
    EXPECT_EQ(squeezed->size(), QSize(128, 100));
    // This format fixes the byte order as red, green, blue, alpha on any platform, so code that
    // reads the raw bytes depends on it.
    EXPECT_EQ(squeezed->format(), QImage::Format_RGBA8888);
}

TEST(ImageBitmapTest, SmallIconIsKeptWhole)
{
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    icon.setPixelColor(0, 0, Qt::red);
    icon.setPixelColor(31, 31, Qt::blue);

    // The limit is larger than the icon and must not enlarge it. Two opposite corners and a clear
    // pixel near the middle show that nothing was cropped, shifted or filled in.
    const auto whole = bitmap(icon, QSizeF(128, 128));
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->size(), QSize(32, 32));
    EXPECT_EQ(whole->pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(whole->pixelColor(31, 31), QColor(Qt::blue));
    EXPECT_EQ(whole->pixelColor(15, 15).alpha(), 0);
}

struct DominantCase {
    const char* name;
    std::function<QImage()> image;
    QColor expected; // compared in 8-bit RGB
};

void PrintTo(const DominantCase& row, std::ostream* out) { *out << row.name; }

// Fills the first firstColumns columns with one colour and the rest with the other, so the share
// of each colour is simply its share of the width. ARGB32 stores colours without premultiplying,
// so an alpha of 254 is kept exactly.
QImage twoColourImage(QColor first, int firstColumns, QColor second, int width, int height = 10)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, x < firstColumns ? first : second);
    return image;
}

// In the majority row blue has 3 of 10 columns and green 7. Green's brightness of 200 / 255 =
// 0.784 comes back unchanged, while a full 255 is lowered to 0.96. Where no pixel qualifies, the
// result is the mid grey 128, not an empty optional.
const DominantCase kDominantCases[] = {
    // Saturation 1 stays, brightness 1 becomes 0.96.
    { "pure_red", [] { return solidImage({ 16, 16 }, QColor(255, 0, 0)); }, QColor::fromHsvF(0.0f, 1.0f, 0.96f) },
    { "transparent_is_grey", [] { return solidImage({ 16, 16 }, Qt::transparent); }, QColor(128, 128, 128) },
    { "grey_pixels_are_grey", [] { return solidImage({ 16, 16 }, QColor(90, 90, 90)); }, QColor(128, 128, 128) },
    // Saturation 0.2 is not over 0.25.
    { "weak_saturation_is_grey", [] { return solidImage({ 16, 16 }, QColor(200, 180, 160)); }, QColor(128, 128, 128) },
    // Alpha 254 does not count, so the few opaque blue pixels win.
    { "alpha_254_not_counted", [] { return twoColourImage(QColor(0, 0, 255), 2, QColor(255, 0, 0, 254), 16); },
        QColor::fromHsvF(240.0f / 360, 1.0f, 0.96f) },
    { "majority_wins", [] { return twoColourImage(QColor(0, 0, 255), 3, QColor(0, 200, 0), 10); },
        QColor::fromHsvF(120.0f / 360, 1.0f, 0.784f) },
    // Equal counts: the colour met first, column by column, wins.
    { "tie_goes_to_first_column", [] { return twoColourImage(QColor(0, 0, 255), 5, QColor(0, 200, 0), 10); },
        QColor::fromHsvF(240.0f / 360, 1.0f, 0.96f) },
    // Large images are sampled at 128 by 128; the majority survives.
    { "large_image_sampled", [] { return twoColourImage(QColor(200, 0, 0), 700, QColor(0, 0, 200), 1000, 1000); },
        QColor::fromHsvF(0.0f, 1.0f, 0.784f) },
};

class DominantColorTest : public ::testing::TestWithParam<DominantCase> {};

TEST_P(DominantColorTest, FindsTheColour)
{
    const auto color = dominantColor(GetParam().image());

    ASSERT_TRUE(color.has_value());
    // One step of tolerance per channel allows for rounding when a colour goes through HSV and
    // back to 8 bits.
    EXPECT_NEAR(color->red(), GetParam().expected.red(), 1);
    EXPECT_NEAR(color->green(), GetParam().expected.green(), 1);
    EXPECT_NEAR(color->blue(), GetParam().expected.blue(), 1);
    EXPECT_EQ(color->alpha(), 255);
}

INSTANTIATE_TEST_SUITE_P(Cases, DominantColorTest, ::testing::ValuesIn(kDominantCases),
    [](const auto& row) { return std::string(row.param.name); });

// A null image differs from a fully transparent one: it has no pixels to look at and gives no
// colour, where the transparent one gives grey.
TEST(DominantColorTest, NoBitmapGivesNoColour) { EXPECT_FALSE(dominantColor(QImage()).has_value()); }

// An input colour and the HSV parts expected after the adjustment; saturation, brightness and
// alpha run from 0 to 1.
struct AccentCase {
    const char* name;
    QColor color;
    float hue; // degrees, −1 for "any"
    float saturation;
    float brightness;
    float alpha;
};

void PrintTo(const AccentCase& row, std::ostream* out) { *out << row.name; }

// Saturation is raised to at least 0.85, as 0.5 shows, and higher values stay. Brightness is
// capped at 0.96. A brightness of 0.5 is lifted to 0.75, but 0.4 and 0.3 stay as they are, so dark
// colours remain dark. Qt gives grey a hue of −1, which has to come out as 0.
const AccentCase kAccentCases[] = {
    { "pure_red", QColor::fromHsvF(0.0f, 1.0f, 1.0f), 0, 1.0f, 0.96f, 1.0f },
    { "dark_blue_keeps_brightness", QColor::fromHsvF(240.0f / 360, 0.5f, 0.3f), 240, 0.85f, 0.3f, 1.0f },
    { "brightness_half_raised", QColor::fromHsvF(120.0f / 360, 0.9f, 0.5f), 120, 0.9f, 0.75f, 1.0f },
    { "brightness_0_4_unchanged", QColor::fromHsvF(60.0f / 360, 0.9f, 0.4f), 60, 0.9f, 0.4f, 1.0f },
    { "brightness_inside_range_kept", QColor::fromHsvF(200.0f / 360, 0.95f, 0.8f), 200, 0.95f, 0.8f, 1.0f },
    { "alpha_kept", QColor::fromHsvF(300.0f / 360, 1.0f, 1.0f, 0.25f), 300, 1.0f, 0.96f, 0.25f },
    { "grey_gets_hue_zero", QColor::fromRgbF(0.5f, 0.5f, 0.5f), 0, 0.85f, 0.75f, 1.0f },
};

class AccentAdjustedTest : public ::testing::TestWithParam<AccentCase> {};

TEST_P(AccentAdjustedTest, Adjusts)
{
    // Converted to HSV before the parts are read, so the checks do not depend on the form in which
    // the colour is returned.
    const QColor adjusted = accentAdjusted(GetParam().color).toHsv();

    EXPECT_NEAR(adjusted.hsvHueF() * 360, GetParam().hue, 0.5);
    EXPECT_NEAR(adjusted.hsvSaturationF(), GetParam().saturation, 0.005);
    EXPECT_NEAR(adjusted.valueF(), GetParam().brightness, 0.005);
    EXPECT_NEAR(adjusted.alphaF(), GetParam().alpha, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Cases, AccentAdjustedTest, ::testing::ValuesIn(kAccentCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ImageEncodingTest, PngKeepsEveryPixel)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    // A translucent fill beside one opaque pixel makes the test cover alpha as well as colour.
    image.fill(QColor(10, 20, 30, 40));
    image.setPixelColor(1, 1, QColor(250, 0, 125, 255));

    const auto png = pngData(image);
    ASSERT_TRUE(png.has_value());
    const auto decoded = Platform::decodeImage(*png, Platform::ImageFormat::Png);
    ASSERT_TRUE(decoded.hasValue());
    // Comparing two QImages also compares their formats, so the decoded image is brought back to
    // ARGB32 first.
    EXPECT_EQ(decoded->convertToFormat(QImage::Format_ARGB32), image);
}

TEST(ImageEncodingTest, CompressionFactorIsTheJpegQuality)
{
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 4, (x * y) % 256));

    const auto preview = jpegData(image, 0.6);
    ASSERT_TRUE(preview.has_value());
    // The factor is scaled by 100, so 0.6 must give the same bytes as quality 60.
    EXPECT_EQ(*preview, *Platform::encodeJpeg(image, 60));
    EXPECT_LT(jpegData(image, 0.1)->size(), jpegData(image, 0.9)->size());
    // A factor above 1 is limited to the highest quality: 7.0 gives 100, not 700.
    EXPECT_EQ(*jpegData(image, 7.0), *Platform::encodeJpeg(image, 100));
}

TEST(ImageEncodingTest, NothingToEncodeGivesNoData)
{
    EXPECT_FALSE(pngData(QImage()).has_value());
    EXPECT_FALSE(jpegData(QImage(), 0.6).has_value());
    // The image is valid here, so the NaN factor alone must lead to the empty result.
    EXPECT_FALSE(jpegData(solidImage({ 4, 4 }, Qt::red), std::numeric_limits<double>::quiet_NaN()).has_value());
}

TEST(AttributedTextTest, AttributesAnywhereCount)
{
    Platform::AttributedString text(QStringLiteral("plain "));
    Platform::TextAttributes bold;
    bold.bold = true;
    // The bold run sits between two plain ones, so a check that looked only at the start or the
    // end of the text would miss it.
    text.append(QStringLiteral("b"), bold);
    text.append(QStringLiteral(" plain"));

    EXPECT_FALSE(hasNoAttributes(text));
    EXPECT_TRUE(hasNoAttributes(Platform::AttributedString(QStringLiteral("only plain text"))));
    // An empty text has no runs at all and counts as having no attributes.
    EXPECT_TRUE(hasNoAttributes(Platform::AttributedString()));
}

} // namespace
} // namespace TolvanCore
