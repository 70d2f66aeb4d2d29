#include <Platform/Appearance.h>
#include <Platform/AppearanceOverride.h>
#include <Platform/AppearancePalette.h>
#include <Platform/Contrast.h>
#include <Platform/SystemAppearanceMonitor.h>

#include "AppearanceTestSupport.h"

#include <QLabel>
#include <QSignalSpy>
#include <QWidget>

#include <stdexcept>

using namespace Platform;

namespace {

struct NameCase {
    const char* name;
    AppearanceName appearance;
    const char* text;
    bool dark;
    bool vibrant;
    bool highContrast;
};

const NameCase kNames[] = {
    { "aqua", AppearanceName::Aqua, "aqua", false, false, false },
    { "dark_aqua", AppearanceName::DarkAqua, "darkAqua", true, false, false },
    { "vibrant_light", AppearanceName::VibrantLight, "vibrantLight", false, true, false },
    { "vibrant_dark", AppearanceName::VibrantDark, "vibrantDark", true, true, false },
    { "high_contrast_aqua", AppearanceName::HighContrastAqua, "highContrastAqua", false, false, true },
    { "high_contrast_dark_aqua", AppearanceName::HighContrastDarkAqua, "highContrastDarkAqua", true, false, true },
    { "high_contrast_vibrant_light", AppearanceName::HighContrastVibrantLight, "highContrastVibrantLight", false, true, true },
    { "high_contrast_vibrant_dark", AppearanceName::HighContrastVibrantDark, "highContrastVibrantDark", true, true, true },
};

void PrintTo(const NameCase& row, std::ostream* out) { *out << row.name; }

class AppearanceNameTest : public testing::TestWithParam<NameCase> { };

TEST_P(AppearanceNameTest, NamesItsLightnessVibrancyAndContrast)
{
    const Appearance appearance(GetParam().appearance);
    EXPECT_EQ(appearance.nameText(), QString::fromLatin1(GetParam().text));
    EXPECT_EQ(appearance.isDark(), GetParam().dark);
    EXPECT_EQ(appearance.isVibrant(), GetParam().vibrant);
    EXPECT_EQ(appearance.isHighContrast(), GetParam().highContrast);
}

INSTANTIATE_TEST_SUITE_P(Names, AppearanceNameTest, testing::ValuesIn(kNames),
    [](const auto& row) { return std::string(row.param.name); });

using SystemAppearanceTest = DesktopPaletteTest;

TEST_F(SystemAppearanceTest, FollowsThePalettesWindowLightness)
{
    turnDesktop(false);
    EXPECT_EQ(Appearance::system().name(), AppearanceName::Aqua);
    turnDesktop(true);
    EXPECT_EQ(Appearance::system().name(), AppearanceName::DarkAqua);
}

TEST_F(SystemAppearanceTest, MonitorReportsOnlyFlipsOfLightOrDark)
{
    turnDesktop(false);
    SystemAppearanceMonitor monitor;
    QSignalSpy changed(&monitor, &SystemAppearanceMonitor::changed);

    turnDesktop(true);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<Appearance>().name(), AppearanceName::DarkAqua);

    // Another dark palette is no change of appearance.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Highlight, Qt::red);
    QApplication::setPalette(palette);
    EXPECT_EQ(changed.size(), 1);

    turnDesktop(false);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(monitor.appearance().name(), AppearanceName::Aqua);
}

TEST_F(SystemAppearanceTest, CurrentDrawingAppearanceNestsAndRestores)
{
    turnDesktop(false);
    const Appearance dark(AppearanceName::DarkAqua);
    const Appearance vibrant(AppearanceName::VibrantLight);
    std::vector<AppearanceName> seen;
    dark.performAsCurrentDrawingAppearance([&] {
        seen.push_back(Appearance::current().name());
        vibrant.performAsCurrentDrawingAppearance([&] { seen.push_back(Appearance::current().name()); });
        seen.push_back(Appearance::current().name());
    });
    seen.push_back(Appearance::current().name());
    EXPECT_EQ(seen, (std::vector { AppearanceName::DarkAqua, AppearanceName::VibrantLight, AppearanceName::DarkAqua,
                        AppearanceName::Aqua }));

    // A body that throws still gives the appearance back.
    EXPECT_THROW(dark.performAsCurrentDrawingAppearance([] { throw std::runtime_error("drawing failed"); }),
        std::runtime_error);
    EXPECT_EQ(Appearance::current().name(), AppearanceName::Aqua);
}

class ChangeCounter : public QWidget {
public:
    using QWidget::QWidget;
    int changes = 0;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == appearanceChangeEventType())
            ++changes;
        return QWidget::event(event);
    }
};

TEST_F(SystemAppearanceTest, OverrideReachesTheWholeSubtreeAndItsLabels)
{
    turnDesktop(false);
    QWidget window;
    auto* card = new QWidget(&window);
    auto* inner = new ChangeCounter(card);
    auto* label = new QLabel(QStringLiteral("Title"), inner);

    setAppearanceOverride(card, AppearanceName::DarkAqua);
    EXPECT_EQ(Appearance::of(label).name(), AppearanceName::DarkAqua);
    EXPECT_EQ(Appearance::of(&window).name(), AppearanceName::Aqua);
    EXPECT_EQ(inner->changes, 1);
    // Qt's own label draws light text on the card's dark palette.
    EXPECT_GT(label->palette().color(QPalette::WindowText).lightnessF(), 0.5);

    // The nearest override wins.
    setAppearanceOverride(inner, AppearanceName::Aqua);
    EXPECT_EQ(Appearance::of(label).name(), AppearanceName::Aqua);

    setAppearanceOverride(inner, std::nullopt);
    setAppearanceOverride(card, std::nullopt);
    EXPECT_EQ(Appearance::of(label).name(), AppearanceName::Aqua);
    EXPECT_LT(label->palette().color(QPalette::WindowText).lightnessF(), 0.5);
}

TEST_F(SystemAppearanceTest, OverriddenCardKeepsItsAppearanceWhenTheDesktopTurns)
{
    turnDesktop(false);
    SystemAppearanceMonitor monitor;
    QWidget card;
    setAppearanceOverride(&card, AppearanceName::Aqua);
    turnDesktop(true);
    EXPECT_EQ(Appearance::of(&card).name(), AppearanceName::Aqua);
    EXPECT_GT(card.palette().color(QPalette::Window).lightnessF(), 0.5);
}

TEST_F(SystemAppearanceTest, OverriddenCardKeepsItsLabelsWhenTheDesktopTurnsWithoutAMonitor)
{
    // The palette the application starts with, which sets no role itself:
    // the light card's palette is a copy of it.
    ASSERT_FALSE(Appearance::system().isDark());
    QWidget window;
    auto* card = new QWidget(&window);
    auto* label = new QLabel(QStringLiteral("Title"), card);
    setAppearanceOverride(card, AppearanceName::Aqua);
    window.show();
    turnDesktop(true);
    EXPECT_LT(label->palette().color(QPalette::WindowText).lightnessF(), 0.5);
    EXPECT_GT(card->palette().color(QPalette::Window).lightnessF(), 0.5);
}

// Menus and dialogs draw with the application palette: its selected text
// stays legible on the desktop's highlight, and again after the desktop
// changes its palette (Breeze Dark's light blue, then a dark accent).
TEST_F(SystemAppearanceTest, ApplicationSelectedTextStaysLegibleAcrossDesktopChanges)
{
    const auto desktopHighlight = [](const QColor& highlight, const QColor& text) {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Highlight, highlight);
        palette.setColor(QPalette::HighlightedText, text);
        QApplication::setPalette(palette);
    };
    const auto selectedContrast = [] {
        const QPalette palette = QApplication::palette();
        return contrastRatio(palette.color(QPalette::HighlightedText), palette.color(QPalette::Highlight));
    };
    desktopHighlight(QColor(61, 174, 233), Qt::white);
    ASSERT_LT(selectedContrast(), kLegibleContrastRatio) << "the fixture's desktop is illegible";

    keepApplicationPaletteLegible();
    EXPECT_GE(selectedContrast(), kLegibleContrastRatio);
    EXPECT_EQ(QApplication::palette().color(QPalette::HighlightedText), QColor(Qt::black));

    desktopHighlight(QColor(20, 40, 120), Qt::black);
    EXPECT_GE(selectedContrast(), kLegibleContrastRatio) << "after the desktop's change";
    EXPECT_EQ(QApplication::palette().color(QPalette::HighlightedText), QColor(Qt::white));

    // A legible desktop choice is kept as it is.
    desktopHighlight(QColor(20, 40, 120), QColor(250, 250, 200));
    EXPECT_EQ(QApplication::palette().color(QPalette::HighlightedText), QColor(250, 250, 200));
}

TEST(AppearanceThreadTest, CurrentDrawingAppearanceIsMainThreadOnly)
{
    EXPECT_DEATH(std::thread([] { static_cast<void>(Appearance::current()); }).join(), "main thread");
}

} // namespace
