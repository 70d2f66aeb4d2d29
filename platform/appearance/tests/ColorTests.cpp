#include <Platform/Color.h>

#include <Platform/AppearanceOverride.h>
#include <Platform/Contrast.h>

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
    EXPECT_EQ(label.resolved(Appearance(AppearanceName::HighContrastAqua)), QColor(Qt::black));
}

// Desktops' own palettes, light and dark: the secondary label stays lighter
// than the label and still reads at 4.5 : 1 on the window, on content and on
// the window under a faint tint.
struct DesktopPaletteCase {
    const char* name;
    QColor window;
    QColor base;
    QColor text;
};

const DesktopPaletteCase kDesktopPalettes[] = {
    { "qt_default_light", QColor(239, 239, 239), QColor(255, 255, 255), QColor(0, 0, 0) },
    { "kde_light", QColor(239, 240, 241), QColor(255, 255, 255), QColor(35, 38, 41) },
    { "gnome_light", QColor(246, 245, 244), QColor(255, 255, 255), QColor(46, 52, 54) },
    { "grey_light", QColor(214, 214, 214), QColor(234, 234, 234), QColor(48, 48, 48) },
    { "kde_dark", QColor(32, 35, 38), QColor(20, 22, 24), QColor(252, 252, 252) },
    { "gnome_dark", QColor(53, 53, 53), QColor(45, 45, 45), QColor(238, 238, 236) },
    { "grey_dark", QColor(70, 70, 70), QColor(60, 60, 60), QColor(230, 230, 230) },
};

void PrintTo(const DesktopPaletteCase& row, std::ostream* out) { *out << row.name; }

class SecondaryLabelTest : public DesktopPaletteTest, public testing::WithParamInterface<DesktopPaletteCase> { };

TEST_P(SecondaryLabelTest, IsLegibleOnTheWindowAndOnContent)
{
    const DesktopPaletteCase& row = GetParam();
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, row.window);
    palette.setColor(QPalette::Base, row.base);
    palette.setColor(QPalette::WindowText, row.text);
    QApplication::setPalette(palette);
    const Appearance appearance(row.window.lightnessF() < 0.5 ? AppearanceName::DarkAqua : AppearanceName::Aqua);

    const QColor label = Color::system(SystemColor::Label).resolved(appearance);
    const QColor secondary = Color::system(SystemColor::SecondaryLabel).resolved(appearance);
    ASSERT_EQ(label, row.text);
    EXPECT_EQ(secondary.rgb(), row.text.rgb());
    EXPECT_LT(secondary.alphaF(), 1.0) << "still lighter than the label";
    EXPECT_GE(secondary.alphaF(), (appearance.isDark() ? 0.55 : 0.5) - 0.001);
    // The window under a box's or a row's faint tint of the label, too.
    const QColor tinted = QColor::fromRgbF(row.window.redF() * 0.95f + row.text.redF() * 0.05f,
        row.window.greenF() * 0.95f + row.text.greenF() * 0.05f, row.window.blueF() * 0.95f + row.text.blueF() * 0.05f);
    for (const QColor& ground : { row.window, row.base, tinted })
        EXPECT_GE(contrastRatio(secondary, ground), kLegibleContrastRatio) << ground.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktops, SecondaryLabelTest, testing::ValuesIn(kDesktopPalettes),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ContrastTest, RaisesTheAlphaOnlyAsFarAsTheFillsNeed)
{
    const QColor black(Qt::black);
    // Black at 0.6 is 5.7 : 1 on white already; on #ececec 0.5 is 3.8 : 1.
    EXPECT_NEAR(legibleAtLeastAt(black, 0.6, { QColor(Qt::white) }).alphaF(), 0.6, 0.001);
    const QColor onGrey = legibleAtLeastAt(black, 0.5, { QColor(Qt::white), QColor(236, 236, 236) });
    EXPECT_GT(onGrey.alphaF(), 0.5);
    EXPECT_GE(contrastRatio(onGrey, QColor(236, 236, 236)), kLegibleContrastRatio);
    QColor lessByOne = onGrey;
    lessByOne.setAlphaF(onGrey.alphaF() - 0.01f);
    EXPECT_LT(contrastRatio(lessByOne, QColor(236, 236, 236)), kLegibleContrastRatio) << "the least that reaches it";
    // Grey text on grey never gets there: it stays at its own alpha.
    EXPECT_EQ(legibleAtLeastAt(QColor(128, 128, 128), 0.5, { QColor(120, 120, 120) }), QColor(128, 128, 128));
    EXPECT_FALSE(legibleAtLeastAt(QColor(), 0.5, { QColor(Qt::white) }).isValid());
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
