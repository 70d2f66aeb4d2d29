/*
 * Checks that scaling gives exactly the requested size, even when that distorts the picture, and
 * that bad input comes back as an error with the expected code. The refusals sit in a table whose
 * rows each run as a separately named test. Limits are left at their defaults throughout.
 */
#include <Platform/ImageError.h>
#include <Platform/ImageScaling.h>

#include <gtest/gtest.h>

namespace Platform {
namespace {

QImage halvesImage()
{
    // Left half red, right half blue: a stretch keeps the halves.
    QImage image(20, 10, QImage::Format_ARGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            image.setPixel(x, y, x < 10 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    return image;
}

TEST(ImageScalingTest, StretchesToExactlyTheTargetSize)
{
    const auto scaled = scaledImage(halvesImage(), QSize(7, 40));

    ASSERT_TRUE(scaled.hasValue()) << scaled.error().message;
    EXPECT_EQ(scaled->size(), QSize(7, 40));
    EXPECT_EQ(scaled->devicePixelRatio(), 1.0);
    // Each target column spans 20/7, about 2.86, source columns: column 0 covers 0 to 2.86 and
    // column 6 covers 17.14 to 20, both clear of the colour edge at 10, where smoothing may blend.
    EXPECT_EQ(scaled->pixelColor(0, 20), QColor(255, 0, 0));
    EXPECT_EQ(scaled->pixelColor(6, 20), QColor(0, 0, 255));
}

struct RefusedCase {
    const char* name;
    QImage image;
    QSize size;
    ImageErrorCode code;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name instead of its raw
// bytes.
void PrintTo(const RefusedCase& row, std::ostream* out) { *out << row.name; }

const RefusedCase kRefusedCases[] = {
    { "zero_width", halvesImage(), QSize(0, 10), ImageErrorCode::InvalidSize },
    { "zero_height", halvesImage(), QSize(10, 0), ImageErrorCode::InvalidSize },
    { "negative", halvesImage(), QSize(-5, 10), ImageErrorCode::InvalidSize },
    { "null_image", QImage(), QSize(10, 10), ImageErrorCode::InvalidSize },
    { "over_the_limit", halvesImage(), QSize(100000, 100000), ImageErrorCode::TooLarge },
};

class RefusedScalingTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedScalingTest, GivesNoImage)
{
    const auto scaled = scaledImage(GetParam().image, GetParam().size);

    ASSERT_TRUE(scaled.isError());
    EXPECT_TRUE(hasCode(scaled.error(), GetParam().code)) << scaled.error().message;
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedScalingTest, testing::ValuesIn(kRefusedCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace Platform
