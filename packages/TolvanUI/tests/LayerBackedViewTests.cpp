/*
 * Checks LayerBackedView at three levels: the values in its ViewLayer, how layer colours animate,
 * and the pixels that come out over child widgets. The view stores colours that may depend on the
 * appearance, and the layer holds the resolved ones, so the layer tests set something, perhaps
 * change the appearance, then read layer(). Animation runs on a manual timebase that moves only
 * when the test advances it. Corner and border tests grab a shown window, as the result depends on
 * parents and children too.
 */
#include <TolvanUI/LayerBackedView.h>
#include <TolvanUI/ViewAnimation.h>

#include <Platform/AppearanceOverride.h>
#include <Platform/TimingFunction.h>

#include <ManualAnimationTimebase.h>

#include <QEvent>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace TolvanUI {
namespace {

using Platform::AppearanceName;
using Platform::Color;

const QColor kLight(250, 250, 250);
const QColor kDark(30, 30, 30);
const QColor kRed(220, 20, 20);
const QColor kGreen(20, 160, 40);
const QColor kBlue(20, 40, 200);

// Two well separated variants, so the layer's fill tells which appearance was used.
Color lightDark() { return Color::dynamic(kLight, kDark); }

// Swallows appearance changes before they reach the view, as if it had
// missed one: only a colour assignment can then bring the layer up to date.
class AppearanceChangeEater final : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override { return Platform::isAppearanceChange(*event); }
};

// A light window holding the view under test.
struct LayerFixture {
    // The appearance is fixed to light before a test sets colours, so results do not depend on the
    // desktop's setting.
    LayerFixture()
    {
        Platform::setAppearanceOverride(&window, AppearanceName::Aqua);
        window.resize(120, 80);
        view->setGeometry(10, 10, 100, 60);
    }

    void turnDark() { Platform::setAppearanceOverride(&window, AppearanceName::DarkAqua); }

    // Declared before view, whose initialiser takes its address. The window is the parent and
    // deletes the view.
    QWidget window;
    LayerBackedView* view = new LayerBackedView(&window);
    AppearanceChangeEater eater;
};

// act runs on a new fixture, and expected is compared with the whole layer, so a field changed by
// accident also fails the row. ViewLayer values are in the order background, border colour, border
// width, corner radius.
struct LayerCase {
    const char* name;
    std::function<void(LayerFixture&)> act;
    std::optional<ViewLayer> expected; // none: the view has no layer
};

const LayerCase kLayerCases[] = {
    { "made_with_a_layer_and_no_colours", [](LayerFixture&) { }, ViewLayer {} },
    { "absent_background_clears_the_layers_fill",
        [](LayerFixture& f) {
            f.view->setBackgroundColor(Color(kRed));
            f.view->setBackgroundColor(std::nullopt);
        },
        ViewLayer {} },
    { "absent_border_clears_its_colour_and_keeps_its_width",
        [](LayerFixture& f) {
            f.view->setBorderWidth(2);
            f.view->setBorderColor(Color(kRed));
            f.view->setBorderColor(std::nullopt);
        },
        ViewLayer { std::nullopt, std::nullopt, 2, 0 } },
    { "dynamic_background_shows_the_light_variant", [](LayerFixture& f) { f.view->setBackgroundColor(lightDark()); },
        ViewLayer { kLight, std::nullopt, 0, 0 } },
    { "dynamic_colours_turn_dark_without_being_set_again",
        [](LayerFixture& f) {
            f.view->setBackgroundColor(lightDark());
            f.view->setBorderColor(Color::dynamic(kRed, kGreen));
            f.turnDark();
        },
        ViewLayer { kDark, kGreen, 0, 0 } },
    { "setting_the_background_reapplies_the_border",
        [](LayerFixture& f) {
            f.view->setBorderColor(lightDark());
            // Installed after the border was resolved as light and before the change to dark,
            // which the view then misses. The layer's border can turn dark only because setting
            // the background resolves both colours.
            f.view->installEventFilter(&f.eater);
            f.turnDark();
            f.view->setBackgroundColor(Color(kBlue));
        },
        ViewLayer { kBlue, kDark, 0, 0 } },
    { "setting_the_border_reapplies_the_background",
        [](LayerFixture& f) {
            f.view->setBackgroundColor(lightDark());
            f.view->installEventFilter(&f.eater);
            f.turnDark();
            f.view->setBorderColor(Color(kBlue));
        },
        ViewLayer { kDark, kBlue, 0, 0 } },
    { "corner_radius_takes_effect_right_after_creation", [](LayerFixture& f) { f.view->setCornerRadius(8); },
        ViewLayer { std::nullopt, std::nullopt, 0, 8 } },
    { "without_a_layer_nothing_is_kept",
        [](LayerFixture& f) {
            f.view->setWantsLayer(false);
            // Radius and width live only in the layer, so without one they are lost. The colour is
            // stored in the view, as the next row shows.
            f.view->setCornerRadius(8);
            f.view->setBorderWidth(3);
            f.view->setBackgroundColor(Color(kRed));
        },
        std::nullopt },
    { "a_new_layer_takes_the_stored_colours_and_nothing_else",
        [](LayerFixture& f) {
            f.view->setCornerRadius(8);
            // Dropping the layer loses the radius of 8. The red set meanwhile is remembered and
            // fills the new layer, whose radius starts at 0.
            f.view->setWantsLayer(false);
            f.view->setBackgroundColor(Color(kRed));
            f.view->setWantsLayer(true);
        },
        ViewLayer { kRed, std::nullopt, 0, 0 } },
};

void PrintTo(const LayerCase& row, std::ostream* out) { *out << row.name; }

class LayerBackedViewLayerTest : public testing::TestWithParam<LayerCase> {};

TEST_P(LayerBackedViewLayerTest, LayerAfterTheSteps)
{
    LayerFixture fixture;
    GetParam().act(fixture);
    const ViewLayer* layer = fixture.view->layer();
    ASSERT_EQ(layer != nullptr, GetParam().expected.has_value());
    if (!layer) {
        // The getters must answer 0 when there is no layer to read from.
        EXPECT_EQ(fixture.view->borderWidth(), 0.0);
        EXPECT_EQ(fixture.view->cornerRadius(), 0.0);
        return;
    }
    EXPECT_EQ(*layer, *GetParam().expected);
    EXPECT_EQ(fixture.view->cornerRadius(), layer->cornerRadius);
    EXPECT_EQ(fixture.view->borderWidth(), layer->borderWidth);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayerBackedViewLayerTest, testing::ValuesIn(kLayerCases),
    [](const testing::TestParamInfo<LayerCase>& row) { return std::string(row.param.name); });

TEST(LayerBackedViewTest, ConstructorsGiveAZeroOrTheGivenFrame)
{
    LayerBackedView zero;
    EXPECT_EQ(zero.geometry().size(), QSize(0, 0));
    LayerBackedView framed(QRect(5, 6, 70, 80));
    EXPECT_EQ(framed.geometry(), QRect(5, 6, 70, 80));
    EXPECT_TRUE(framed.wantsLayer());
}

// Layer colours set in an animating group move on the animation clock.
class LayerColorAnimationTest : public testing::Test {
protected:
    // Runs outside an animating group, so red is in place at once as the start of the animations.
    void SetUp() override
    {
        Platform::setAppearanceOverride(&fixture.window, AppearanceName::Aqua);
        fixture.view->setBackgroundColor(Color(kRed));
    }

    void animateOneSecond(const std::function<void()>& changes)
    {
        // Linear timing makes half a second exactly half of the change. The completion count shows
        // both that the group ended and that it ended once.
        animate(1.0, Platform::TimingFunction::linear(), Animated::yes, changes, [this] { ++completions; });
    }

    std::optional<QColor> background() const
    {
        const ViewLayer* layer = fixture.view->layer();
        return layer ? layer->backgroundColor : std::nullopt;
    }

    // Declared before the fixture, so it is in place before the view is made and is destroyed
    // after it.
    Platform::ManualAnimationTimebase timebase;
    LayerFixture fixture;
    int completions = 0;
};

TEST_F(LayerColorAnimationTest, BackgroundMovesAlongTheGroupsCurveAndCompletesIt)
{
    animateOneSecond([&] { fixture.view->setBackgroundColor(Color(kBlue)); });
    EXPECT_EQ(background(), kRed);
    timebase.advance(0.5);
    const QColor middle = background().value_or(QColor());
    // Halfway from red to blue: (220 + 20) / 2 = 120 red and (20 + 200) / 2 = 110 blue, with 2 to
    // spare for rounding.
    EXPECT_NEAR(middle.red(), (kRed.red() + kBlue.red()) / 2, 2);
    EXPECT_NEAR(middle.blue(), (kRed.blue() + kBlue.blue()) / 2, 2);
    EXPECT_EQ(completions, 0);
    timebase.runUntilIdle();
    EXPECT_EQ(background(), kBlue);
    EXPECT_EQ(completions, 1);
}

TEST_F(LayerColorAnimationTest, AnAbsentColourFadesOutThenIsAbsent)
{
    animateOneSecond([&] { fixture.view->setBackgroundColor(std::nullopt); });
    timebase.advance(0.5);
    const QColor middle = background().value_or(QColor());
    EXPECT_NEAR(middle.alphaF(), 0.5, 0.02);
    // 220 × 0.5 premultiplied, divided by the alpha of 0.5, is 220 again; plain mixing towards
    // transparent black would give 110.
    EXPECT_EQ(middle.red(), kRed.red()) << "premultiplied mixing keeps the hue";
    timebase.runUntilIdle();
    // The end is no colour at all, not a colour with alpha 0.
    EXPECT_EQ(background(), std::nullopt);
}

TEST_F(LayerColorAnimationTest, AnAppearanceChangeMidwayEndsTheAnimationAtTheNewVariant)
{
    animateOneSecond([&] { fixture.view->setBackgroundColor(lightDark()); });
    timebase.advance(0.5);
    // The running animation aims at the light variant. The change must end it, or later ticks
    // would write the light colour over the dark one.
    fixture.turnDark();
    EXPECT_EQ(background(), kDark);
    timebase.runUntilIdle();
    EXPECT_EQ(background(), kDark);
    EXPECT_EQ(completions, 1);
}

TEST_F(LayerColorAnimationTest, OutsideAGroupTheLayerTakesTheColourAtOnce)
{
    fixture.view->setBorderColor(Color(kGreen));
    const ViewLayer* layer = fixture.view->layer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->borderColor, kGreen);
    EXPECT_EQ(timebase.madeLinkCount(), 0);
}

// What is behind a rounded view, and how its corners come out over a child
// that fills it: painted in the colour behind, or cut by a mask.
struct CornerCase {
    const char* name;
    std::function<QWidget*(QWidget& window)> behind; // the view's parent; none: the view is a window
    std::optional<QColor> cornerPixel; // none: the view takes a mask instead
};

// The window owns the returned view, which covers it fully, so it is what lies behind the corners.
LayerBackedView* filledHolder(QWidget& window, const QColor& colour)
{
    auto* holder = new LayerBackedView(&window);
    holder->setGeometry(window.rect());
    holder->setBackgroundColor(Color(colour));
    return holder;
}

// Painted corners need one known result behind the view: an opaque fill or a fully transparent
// window. Behind a half transparent fill, or around an opaque window of its own, there is none, so
// the view takes a mask.
const CornerCase kCornerCases[] = {
    { "autofilled_ancestor",
        [](QWidget& window) {
            QPalette palette = window.palette();
            palette.setColor(QPalette::Window, kBlue);
            window.setPalette(palette);
            auto* plain = new QWidget(&window); // paints nothing: look further up
            plain->setGeometry(window.rect());
            return plain;
        },
        kBlue },
    { "opaque_layer_behind", [](QWidget& window) { return filledHolder(window, kGreen); }, kGreen },
    { "translucent_window",
        [](QWidget& window) {
            window.setAttribute(Qt::WA_TranslucentBackground);
            return &window;
        },
        QColor(Qt::transparent) },
    { "translucent_window_of_its_own", [](QWidget&) -> QWidget* { return nullptr; }, QColor(Qt::transparent) },
    { "opaque_window_of_its_own", [](QWidget&) -> QWidget* { return nullptr; }, std::nullopt },
    { "translucent_fill_behind", [](QWidget& window) { return filledHolder(window, QColor(20, 160, 40, 128)); },
        std::nullopt },
};

void PrintTo(const CornerCase& row, std::ostream* out) { *out << row.name; }

class LayerBackedViewCornerTest : public testing::TestWithParam<CornerCase> {};

TEST_P(LayerBackedViewCornerTest, CornersOverAChild)
{
    QWidget holder;
    holder.resize(140, 100);
    QWidget* parent = GetParam().behind(holder);
    std::unique_ptr<LayerBackedView> topLevel;
    if (!parent) {
        topLevel = std::make_unique<LayerBackedView>(QRect(20, 20, 100, 60));
        // Set before the window is shown, since the native window has to be created with an alpha
        // channel. A row without a corner pixel asks for an opaque window.
        topLevel->setAttribute(Qt::WA_TranslucentBackground, GetParam().cornerPixel.has_value());
    }
    LayerBackedView* view = topLevel ? topLevel.get() : new LayerBackedView(QRect(20, 20, 100, 60), parent);
    QWidget& window = topLevel ? static_cast<QWidget&>(*topLevel) : holder;
    view->setBackgroundColor(Color(Qt::white));
    view->setCornerRadius(16);
    // Fills the view to its edges, so without painted or masked corners the red would show at (1,
    // 1).
    auto* child = new QWidget(view);
    child->setAutoFillBackground(true);
    QPalette palette = child->palette();
    palette.setColor(QPalette::Window, kRed);
    child->setPalette(palette);
    child->setGeometry(view->rect());
    window.show();

    const QImage image = window.grab().toImage();
    // (20, 20) inside the holder and (0, 0) when the view is its own window; the samples below are
    // relative to it.
    const QPoint origin = view->mapTo(&window, QPoint(0, 0));
    EXPECT_EQ(image.pixelColor(origin + QPoint(50, 30)), kRed);
    if (GetParam().cornerPixel) {
        EXPECT_TRUE(view->mask().isEmpty());
        // With a radius of 16 the arc's centre is (16, 16). Pixel (1, 1) is about 20 away, so it
        // lies outside the rounded corner.
        const QColor corner = image.pixelColor(origin + QPoint(1, 1));
        EXPECT_EQ(corner.alpha(), GetParam().cornerPixel->alpha());
        // A fully transparent pixel has no meaningful colour, so only its alpha is compared.
        if (corner.alpha() > 0) {
            EXPECT_EQ(corner.rgb(), GetParam().cornerPixel->rgb());
        }
    } else {
        EXPECT_FALSE(view->mask().isEmpty());
        EXPECT_FALSE(view->mask().contains(QPoint(1, 1)));
        EXPECT_TRUE(view->mask().contains(QPoint(50, 1)));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LayerBackedViewCornerTest, testing::ValuesIn(kCornerCases),
    [](const testing::TestParamInfo<CornerCase>& row) { return std::string(row.param.name); });

TEST(LayerBackedViewPaintTest, BorderIsDrawnOverChildrenAddedLater)
{
    QWidget window;
    window.resize(120, 80);
    auto* view = new LayerBackedView(QRect(10, 10, 100, 60), &window);
    Platform::setAppearanceOverride(&window, AppearanceName::Aqua);
    view->setBorderWidth(4);
    view->setBorderColor(Color(kGreen));
    view->setCornerRadius(10);
    auto* child = new QWidget(view); // added after the border: it must stay under it
    child->setAutoFillBackground(true);
    QPalette palette = child->palette();
    palette.setColor(QPalette::Window, kRed);
    child->setPalette(palette);
    child->setGeometry(view->rect());
    window.show();

    const QImage image = window.grab().toImage();
    // The view starts at (10, 10). One pixel below its top edge is within the 4 wide border, 30
    // below is the child, and 2 before the right edge is border again.
    EXPECT_EQ(image.pixelColor(10 + 50, 10 + 1), kGreen);
    EXPECT_EQ(image.pixelColor(10 + 50, 10 + 30), kRed);
    EXPECT_EQ(image.pixelColor(10 + 100 - 2, 10 + 30), kGreen);
}

} // namespace
} // namespace TolvanUI
