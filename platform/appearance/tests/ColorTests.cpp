#include <Platform/Color.h>

#include <Platform/AppearanceOverride.h>

#include "AppearanceTestSupport.h"

#include <QPainter>
#include <QWidget>

using namespace Platform;

namespace {

const QColor kLight(250, 250, 250);
const QColor kDark(20, 20, 20);

struct DynamicCase {
    const char* name;
    AppearanceName appearance;
    QColor expected;
};

// Light appearances, the light high-contrast ones included, take the light
// colour: the dark one would be drawn on a light window.
const DynamicCase kDynamicCases[] = {
    { "aqua", AppearanceName::Aqua, kLight },
    { "vibrant_light", AppearanceName::VibrantLight, kLight },
    { "high_contrast_aqua", AppearanceName::HighContrastAqua, kLight },
    { "high_contrast_vibrant_light", AppearanceName::HighContrastVibrantLight, kLight },
    { "dark_aqua", AppearanceName::DarkAqua, kDark },
    { "vibrant_dark", AppearanceName::VibrantDark, kDark },
    { "high_contrast_dark_aqua", AppearanceName::HighContrastDarkAqua, kDark },
    { "high_contrast_vibrant_dark", AppearanceName::HighContrastVibrantDark, kDark },
};

void PrintTo(const DynamicCase& row, std::ostream* out) { *out << row.name; }

class DynamicColorTest : public testing::TestWithParam<DynamicCase> { };

TEST_P(DynamicColorTest, PicksItsValueByTheAppearancesLightness)
{
    const Color color = Color::dynamic(kLight, kDark);
    EXPECT_EQ(color.resolved(Appearance(GetParam().appearance)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Appearances, DynamicColorTest, testing::ValuesIn(kDynamicCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ColorTest, FixedColourInAnotherSpaceResolvesIntoSrgb)
{
    const Color p3Red(QColor::fromRgbF(1, 0, 0), QColorSpace(QColorSpace::DisplayP3));
    const QColor resolved = p3Red.resolved(Appearance(AppearanceName::Aqua));
    // Display P3's red lies outside sRGB: more than full red, negative green.
    EXPECT_GT(resolved.redF(), 1.0f);
    EXPECT_LT(resolved.greenF(), 0.0f);
    EXPECT_EQ(Color(QColor(1, 2, 3)).resolved(Appearance(AppearanceName::DarkAqua)), QColor(1, 2, 3));
}

TEST(ColorTest, WithAlphaStaysDynamic)
{
    const Color color = Color::dynamic(Qt::black, Qt::white).withAlpha(0.5);
    EXPECT_EQ(color.resolved(Appearance(AppearanceName::Aqua)).rgba(), qRgba(0, 0, 0, 128));
    EXPECT_EQ(color.resolved(Appearance(AppearanceName::DarkAqua)).rgba(), qRgba(255, 255, 255, 128));
}

TEST(ColorTest, EqualityComparesWhatResolves)
{
    EXPECT_EQ(Color::dynamic(kLight, kDark), Color::dynamic(kLight, kDark));
    EXPECT_NE(Color::dynamic(kLight, kDark), Color::dynamic(kDark, kLight));
    EXPECT_NE(Color(kLight), Color(kLight).withAlpha(0.5));
    EXPECT_EQ(Color::system(SystemColor::Label), Color::system(SystemColor::Label));
    EXPECT_NE(Color::system(SystemColor::Label), Color(Qt::black));
}

using SystemColorTest = DesktopPaletteTest;

TEST_F(SystemColorTest, ComesFromThePaletteOfTheAppearance)
{
    turnDesktop(false);
    const Color label = Color::system(SystemColor::Label);
    EXPECT_EQ(label.resolved(Appearance(AppearanceName::Aqua)), QColor(10, 10, 10));
    // The desktop is light, so a dark card takes our dark palette's text.
    EXPECT_GT(label.resolved(Appearance(AppearanceName::DarkAqua)).lightnessF(), 0.5);
    EXPECT_NEAR(Color::system(SystemColor::SecondaryLabel).resolved(Appearance(AppearanceName::Aqua)).alphaF(), 0.5, 0.001);
    EXPECT_EQ(label.resolved(Appearance(AppearanceName::HighContrastAqua)), QColor(Qt::black));
}

// A widget that keeps its colour as a Color and resolves it while painting,
// as the kit's views do.
class Swatch : public QWidget {
public:
    explicit Swatch(Color color)
        : m_color(std::move(color))
    {
        resize(8, 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Appearance::of(this).performAsCurrentDrawingAppearance([&] { painter.fillRect(rect(), m_color.resolved()); });
    }

private:
    Color m_color;
};

QColor centre(QWidget& widget) { return widget.grab().toImage().pixelColor(4, 4); }

TEST_F(SystemColorTest, ColoursFlipWhenThePaletteTurnsDarkWithoutBeingSetAgain)
{
    turnDesktop(false);
    Swatch dynamic(Color::dynamic(kLight, kDark));
    Swatch system(Color::system(SystemColor::WindowBackground));
    EXPECT_EQ(centre(dynamic), kLight);
    EXPECT_EQ(centre(system), QColor(239, 239, 239));

    turnDesktop(true);
    EXPECT_EQ(centre(dynamic), kDark);
    EXPECT_EQ(centre(system), QColor(40, 40, 40));

    turnDesktop(false);
    EXPECT_EQ(centre(dynamic), kLight);
}

TEST_F(SystemColorTest, OverriddenSubtreeResolvesInItsOwnAppearance)
{
    turnDesktop(true);
    QWidget card;
    auto* swatch = new Swatch(Color::dynamic(kLight, kDark));
    swatch->setParent(&card);
    setAppearanceOverride(&card, AppearanceName::Aqua);
    EXPECT_EQ(centre(*swatch), kLight);
}

} // namespace
