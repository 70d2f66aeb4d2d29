#include <TolvanCore/ColorPacking.h>

#include <gtest/gtest.h>

namespace TolvanCore {
namespace {

struct PackCase {
    const char* name;
    QColor color;
    std::uint64_t packed;
};

void PrintTo(const PackCase& row, std::ostream* out) { *out << row.name; }

const PackCase kPackCases[] = {
    // 0.5 × 255 = 127.5 truncates to 127.
    { "half_green_truncates", QColor::fromRgbF(1.0f, 0.5f, 0.0f, 1.0f), 0xFFFF7F00 },
    { "bit_layout", QColor(0x11, 0x22, 0x33, 0x44), 0x44112233 },
    { "opaque_white", QColor(255, 255, 255), 0xFFFFFFFF },
    { "opaque_black", QColor(0, 0, 0), 0xFF000000 },
    { "fully_transparent", QColor(0x0A, 0x14, 0x1E, 0), 0x000A141E },
    { "half_alpha_truncates", QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.5f), 0x7F000000 },
    // Packing works from the RGB form of any colour.
    { "from_hsv", QColor::fromHsv(0, 255, 255), 0xFFFF0000 },
    { "invalid_colour", QColor(), 0 },
};

class ArgbPackingTest : public ::testing::TestWithParam<PackCase> {};

TEST_P(ArgbPackingTest, Packs) { EXPECT_EQ(argbValue(GetParam().color), GetParam().packed); }

INSTANTIATE_TEST_SUITE_P(Cases, ArgbPackingTest, ::testing::ValuesIn(kPackCases),
    [](const auto& row) { return std::string(row.param.name); });

struct UnpackCase {
    const char* name;
    std::uint64_t packed;
    QColor color;
    std::uint64_t repacked;
};

void PrintTo(const UnpackCase& row, std::ostream* out) { *out << row.name; }

const UnpackCase kUnpackCases[] = {
    // Plain RGB, as the application colour table writes it, reads opaque.
    { "plain_rgb_is_opaque", 0xFF625C, QColor(0xFF, 0x62, 0x5C, 255), 0xFFFF625C },
    { "zero_is_opaque_black", 0, QColor(0, 0, 0, 255), 0xFF000000 },
    { "alpha_255", 0xFF123456, QColor(0x12, 0x34, 0x56, 255), 0xFF123456 },
    { "alpha_1", 0x01ABCDEF, QColor(0xAB, 0xCD, 0xEF, 1), 0x01ABCDEF },
    { "alpha_128", 0x80FF0080, QColor(0xFF, 0x00, 0x80, 128), 0x80FF0080 },
    { "all_ones", 0xFFFFFFFF, QColor(255, 255, 255, 255), 0xFFFFFFFF },
    // A bit above bit 31 counts as "some bit above bit 23": the alpha byte is
    // then read as it is, 0.
    { "high_bit_with_zero_alpha", 0x1'00ABCDEF, QColor(0xAB, 0xCD, 0xEF, 0), 0x00ABCDEF },
};

class ArgbUnpackingTest : public ::testing::TestWithParam<UnpackCase> {};

TEST_P(ArgbUnpackingTest, UnpacksAndPacksAgain)
{
    const QColor color = colorFromArgbValue(GetParam().packed);

    EXPECT_EQ(color.rgba64(), GetParam().color.rgba64());
    EXPECT_EQ(argbValue(color), GetParam().repacked);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArgbUnpackingTest, ::testing::ValuesIn(kUnpackCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ColorPackingTest, EveryValueWithAnAlphaByteRoundTripsExactly)
{
    // Every byte value in every position, against the rounding of the
    // components in between.
    for (std::uint64_t byte = 0; byte <= 0xFF; ++byte) {
        for (const std::uint64_t value : { 0xFF000000 | byte << 16, 0xFF000000 | byte << 8, 0xFF000000 | byte,
                 (byte | 1) << 24 | 0x7F7F7F }) {
            EXPECT_EQ(argbValue(colorFromArgbValue(value)), value) << std::hex << value;
        }
    }
}

TEST(ColorPackingTest, FullyTransparentColourComesBackOpaque)
{
    const QColor transparent(200, 100, 50, 0);

    const QColor unpacked = colorFromArgbValue(argbValue(transparent));

    EXPECT_EQ(unpacked.alpha(), 255);
    EXPECT_EQ(unpacked.rgb(), transparent.rgb());
}

} // namespace
} // namespace TolvanCore
