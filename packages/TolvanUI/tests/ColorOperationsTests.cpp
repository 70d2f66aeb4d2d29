/*
 * Checks the colour helpers against tables of known values: perceived brightness, conversion to
 * and from integers, hex strings and components, greyscale, contrast ratio and the choice of
 * legible text. Each table row becomes a named test. The text colour cases also feed their result
 * back into contrastRatio(), so those two functions are checked against each other. Invalid
 * colours are tried on several helpers, which must give a defined result for them. The last test
 * reads a dynamic colour under two appearances.
 */
#include <TolvanUI/ColorOperations.h>

#include <TolvanUI/Palette.h>

#include <gtest/gtest.h>

using namespace TolvanUI;
using Platform::Appearance;
using Platform::AppearanceName;

namespace {

struct LightCase {
    const char* name;
    QColor color;
    bool light;
};

// The names give the weight of each pure channel: green alone reaches 0.587 and passes the line
// near 0.55, while red at 0.299 and blue at 0.114 stay below. Alpha plays no part, and a colour
// that cannot be converted counts as not light.
const LightCase kLightCases[] = {
    { "white", Qt::white, true },
    { "pure_green_is_0_587", QColor(0, 255, 0), true },
    { "black", Qt::black, false },
    { "pure_red_is_0_299", QColor(255, 0, 0), false },
    { "pure_blue_is_0_114", QColor(0, 0, 255), false },
    { "translucent_white_is_still_light", QColor(255, 255, 255, 10), true },
    { "just_above_the_line", QColor::fromRgbF(0.552f, 0.552f, 0.552f), true },
    { "on_the_line_is_not_light", QColor::fromRgbF(0.55f, 0.55f, 0.55f), false },
    { "cannot_be_converted", QColor(), false },
};

// GoogleTest finds this overload by the argument's type and prints the row's name in place of the
// struct's raw bytes.
void PrintTo(const LightCase& row, std::ostream* out) { *out << row.name; }

class IsLightTest : public testing::TestWithParam<LightCase> { };

TEST_P(IsLightTest, ComparesPerceivedBrightnessWithTheLine)
{
    EXPECT_EQ(isLight(GetParam().color), GetParam().light);
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Colours, IsLightTest, testing::ValuesIn(kLightCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ColorOperationsTest, RgbIntegerTakesItsLow24Bits)
{
    const Appearance aqua(AppearanceName::Aqua);
    EXPECT_EQ(colorFromRgb(0x747480).resolved(aqua), QColor(116, 116, 128));
    // The extra top byte must be ignored, not read as alpha: both integers give 116, 116, 128,
    // fully opaque.
    EXPECT_EQ(colorFromRgb(0xFF747480).resolved(aqua), QColor(116, 116, 128));
    EXPECT_NEAR(colorFromRgb(0x000000, 0.25).resolved(aqua).alphaF(), 0.25, 0.001);
}

TEST(ColorOperationsTest, HexStringTruncatesAndLeavesAlphaOut)
{
    // 0.5 × 255 is 127.5, which truncates to 7f; rounding would give 80.
    EXPECT_EQ(hexString(QColor::fromRgbF(0.5f, 1.0f, 0.0f)), QStringLiteral("#7fff00"));
    // The 10 keeps its leading zero as 0a, and the alpha of 3 leaves no trace in the string.
    EXPECT_EQ(hexString(QColor(10, 171, 255, 3)), QStringLiteral("#0aabff"));
    EXPECT_EQ(hexString(QColor()), QStringLiteral("#000000"));
}

TEST(ColorOperationsTest, ComponentsAreZeroWhenTheColourCannotBeConverted)
{
    // An invalid colour gives zero for alpha too, so it cannot be told from clear black by its
    // components.
    EXPECT_EQ(rgbaComponents(QColor()), RgbaComponents {});
    // Hue 0 at full saturation and value is pure red, so a colour held as HSV has to be converted
    // before its components are read.
    const RgbaComponents hsv = rgbaComponents(QColor::fromHsvF(0, 1, 1));
    EXPECT_EQ(hsv, (RgbaComponents { 1, 0, 0, 1 }));
}

TEST(ColorOperationsTest, TranslucentBelowFullAlpha)
{
    EXPECT_FALSE(isTranslucent(QColor(1, 2, 3)));
    EXPECT_TRUE(isTranslucent(QColor::fromRgbF(1, 1, 1, 0.99f)));
}

TEST(ColorOperationsTest, GrayscaleKeepsBrightnessAndAlpha)
{
    const QColor grey = grayscale(QColor(0, 122, 255, 128));
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
    EXPECT_EQ(grey.alpha(), 128);
    // Green looks far brighter than blue, and the grey says so.
    EXPECT_GT(grayscale(QColor(0, 255, 0)).red(), grayscale(QColor(0, 0, 255)).red() + 100);
    EXPECT_EQ(grayscale(QColor(Qt::white)), QColor(Qt::white));
    // An invalid colour stays invalid and does not turn into black.
    EXPECT_FALSE(grayscale(QColor()).isValid());
}

struct ContrastCase {
    const char* name;
    QColor foreground;
    QColor background;
    double ratio;
};

// The ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance, so black and white give
// 1.05 / 0.05 = 21 in either order. A translucent foreground is first blended over the background:
// half black on white becomes a mid grey of luminance about 0.212, and 1.05 / 0.262 is about 4.0.
// Clear text blends to the background itself and gives 1.
const ContrastCase kContrastCases[] = {
    { "black_on_white_is_the_most", Qt::black, Qt::white, 21 },
    { "white_on_black_is_the_same", Qt::white, Qt::black, 21 },
    { "a_colour_on_itself_is_one", QColor(240, 85, 77), QColor(240, 85, 77), 1 },
    { "white_on_amber_is_faint", Qt::white, QColor(0xF8, 0xB9, 0x2E), 1.75 },
    { "white_on_pinboard_red_misses_the_mark", Qt::white, QColor(240, 85, 77), 3.44 },
    { "half_black_on_white_is_a_mid_grey", QColor(0, 0, 0, 128), Qt::white, 4.0 },
    { "clear_text_does_not_show", QColor(0, 0, 0, 0), Qt::white, 1 },
};

void PrintTo(const ContrastCase& row, std::ostream* out) { *out << row.name; }

class ContrastRatioTest : public testing::TestWithParam<ContrastCase> { };

TEST_P(ContrastRatioTest, ComparesTheLuminancesOfTextLaidOverItsFill)
{
    EXPECT_NEAR(contrastRatio(GetParam().foreground, GetParam().background), GetParam().ratio, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ContrastRatioTest, testing::ValuesIn(kContrastCases),
    [](const auto& row) { return std::string(row.param.name); });

struct TextColourCase {
    const char* name;
    QColor fill;
    double alpha;
    QColor expected;
};

// The given alpha is a minimum. It is kept where it already reads well (0.84 × 255 gives 214) and
// raised where it does not: on the 120 grey, black at half alpha reaches only about 2.5 : 1, and
// at 237 about 4.5 : 1. White would stop near 4.4 on that grey even when opaque, against 4.76 for
// black.
const TextColourCase kTextColourCases[] = {
    { "white_on_dark_blue_keeps_its_alpha", QColor(0, 0, 128), 0.84, QColor(255, 255, 255, 214) },
    { "black_on_a_light_fill", QColor(0xF8, 0xB9, 0x2E), 0.85, QColor(0, 0, 0, 217) },
    // Not light by isLight, yet white on it stays under 3.5 : 1.
    { "black_where_it_stands_out_more", QColor(182, 99, 224), 1.0, QColor(0, 0, 0) },
    { "alpha_raised_until_legible", QColor(120, 120, 120), 0.5, QColor(0, 0, 0, 237) },
    { "pure_red_takes_black", QColor(255, 0, 0), 0.2, QColor(0, 0, 0, 201) },
};

void PrintTo(const TextColourCase& row, std::ostream* out) { *out << row.name; }

class LegibleTextColourTest : public testing::TestWithParam<TextColourCase> { };

TEST_P(LegibleTextColourTest, PicksBlackOrWhiteAndReachesTheRatio)
{
    const QColor text = legibleTextColor(GetParam().fill, GetParam().alpha);
    // rgb() leaves alpha out, so the choice of black or white is compared exactly, and alpha
    // separately with one step of tolerance for rounding.
    EXPECT_EQ(text.rgb(), GetParam().expected.rgb());
    EXPECT_NEAR(text.alpha(), GetParam().expected.alpha(), 1);
    EXPECT_GE(contrastRatio(text, GetParam().fill), kLegibleContrastRatio);
}

INSTANTIATE_TEST_SUITE_P(Fills, LegibleTextColourTest, testing::ValuesIn(kTextColourCases),
    [](const auto& row) { return std::string(row.param.name); });

// The same palette entry must come out light under DarkAqua and not light under Aqua. isLight() is
// called inside the callback because the appearance is current only while that runs.
TEST(ColorOperationsTest, DynamicColoursAreReadInTheCurrentDrawingAppearance)
{
    bool lightInDark = true;
    Appearance(AppearanceName::DarkAqua).performAsCurrentDrawingAppearance([&] {
        lightInDark = isLight(Palette::primaryContent());
    });
    bool lightInAqua = true;
    Appearance(AppearanceName::Aqua).performAsCurrentDrawingAppearance([&] {
        lightInAqua = isLight(Palette::primaryContent());
    });
    EXPECT_TRUE(lightInDark);
    EXPECT_FALSE(lightInAqua);
}

} // namespace
