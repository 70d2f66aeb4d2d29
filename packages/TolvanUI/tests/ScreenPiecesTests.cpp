/*
 * Checks the geometry, colours and input handling of small screen parts by showing them or
 * rendering them into an image. Sizes are read after the widget is shown, when its layout has run.
 * The appearance tests change the application's palette, which all widgets share, so their fixture
 * saves it beforehand and restores it afterwards.
 */
#include <TolvanUI/ScreenPieces.h>
#include <TolvanUI/VisualEffectView.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace TolvanUI {
namespace {

struct ContentCase {
    const char* name;
    ContentType type;
    // A fixed width, or 0 for content that grows to fill.
    int fixedWidth;
    int expectedWidth;
    // Used twice: as the least gap below the content and as the exact bottom margin of the layout.
    int expectedBottomGap;
};

// The container is 700 wide and its side margins take 48, which leaves 652. Growing content
// therefore meets its own limit of 430 or 380, not the container's edge.
const ContentCase kContentCases[] = {
    { "narrow_main_keeps_its_width", ContentType::Main, 200, 200, 0 },
    { "growing_main_stops_at_430", ContentType::Main, 0, 430, 0 },
    { "growing_button_stops_at_380", ContentType::Button, 0, 380, 0 },
    { "bottom_button_ends_16_above", ContentType::BottomButton, 0, 380, 16 },
    { "narrow_bottom_button", ContentType::BottomButton, 100, 100, 16 },
};

class ContentTypeTest : public testing::TestWithParam<ContentCase> {};

TEST_P(ContentTypeTest, LimitsCentresAndPads)
{
    const auto& row = GetParam();
    auto* content = new QWidget;
    content->setMinimumHeight(40);
    if (row.fixedWidth)
        content->setFixedWidth(row.fixedWidth);
    else
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The container is owned here, while the content is reached through a plain pointer, which
    // must not be used after the container is gone.
    std::unique_ptr<QWidget> container(withContentType(content, row.type));
    container->resize(700, 100);
    container->show();
    EXPECT_EQ(content->width(), row.expectedWidth);
    EXPECT_EQ(content->geometry().center().x(), container->rect().center().x());
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the extra 1. In a container 100 high, a bottom of 83 leaves a gap of 16.
    EXPECT_EQ(container->height() - content->geometry().bottom() - 1 >= row.expectedBottomGap, true);
    EXPECT_EQ(container->layout()->contentsMargins(), QMargins(24, 0, 24, row.expectedBottomGap));
}

INSTANTIATE_TEST_SUITE_P(Cases, ContentTypeTest, testing::ValuesIn(kContentCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ContentTypeLimitTest, WideContentIsLimitedPlusPadding)
{
    auto* content = new QWidget;
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    std::unique_ptr<QWidget> container(withContentType(content, ContentType::Main));
    // The limit sits on the content, not on the container, which may still grow to any width.
    EXPECT_EQ(container->maximumWidth(), QWIDGETSIZE_MAX);
    // The content's limit plus two margins of 24. At exactly this width nothing is left for
    // centring, so the left edge shows the margin itself.
    container->resize(430 + 48, 50);
    container->show();
    EXPECT_EQ(content->geometry().left(), 24);
    EXPECT_EQ(content->width(), 430);
}

TEST(SeparatorTest, SpansTheOfferedWidthAtItsHeight)
{
    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* separator = new Separator(1);
    layout->addWidget(separator);
    // Takes the other 99 points of height, so the separator is not stretched to fill the holder.
    layout->addStretch();
    holder.resize(300, 100);
    holder.show();
    EXPECT_EQ(separator->geometry(), QRect(0, 0, 300, 1));
}

// The palette switched between a light and a dark window colour.
class AppearanceTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // Saved before the change. GoogleTest calls TearDown() even after a failed assertion in
        // the test, so the palette does not leak into later tests.
        m_before = QApplication::palette();
        QPalette palette = m_before;
        palette.setColor(QPalette::Window, GetParam() ? QColor(0x20, 0x20, 0x22) : QColor(0xf0, 0xf0, 0xf0));
        QApplication::setPalette(palette);
    }
    void TearDown() override { QApplication::setPalette(m_before); }

    QPalette m_before;
};

TEST_P(AppearanceTest, TheCloseButtonIsAThirtyPointCircleInTheAppearancesColours)
{
    const bool dark = GetParam();
    RoundedCloseButton button([] { });
    EXPECT_EQ(button.size(), QSize(30, 30));
    EXPECT_EQ(button.fillColor().rgb(), qRgb(118, 118, 128));
    // The tolerance allows for the rounding of alpha when a colour is stored in integer channels.
    EXPECT_NEAR(button.fillColor().alphaF(), dark ? 0.24 : 0.12, 0.01);
    EXPECT_NEAR(button.crossColor().alphaF(), dark ? 0.55 : 0.5, 0.01);
    // Changes the pressed state without a click, so the cross can be checked while held down and
    // again after release.
    button.setDown(true);
    EXPECT_NEAR(button.crossColor().alphaF(), dark ? 0.25 : 0.26, 0.01);
    button.setDown(false);
    EXPECT_NEAR(button.crossColor().alphaF(), dark ? 0.55 : 0.5, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Appearances, AppearanceTest, testing::Values(false, true),
    [](const auto& row) { return std::string(row.param ? "dark" : "light"); });

TEST(RoundedCloseButtonTest, EscapeRunsTheActionAsAClickDoes)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    int runs = 0;
    auto* button = new RoundedCloseButton([&] { ++runs; });
    layout->addWidget(button);
    window.show();
    window.activateWindow();
    // Shortcuts are matched in the active window, so without activation the key press would not
    // reach the button. The assertion stops the test here instead of letting the wait below run
    // out.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    // A button's shortcut clicks it as an animated click, after a moment.
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_EQ(runs, 2);
    // Outside the circle, in the square's corner.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));
    // The corner point (1, 1) is about 19.8 from the centre at (15, 15), beyond the radius of 15,
    // so the count must stay at 2.
    EXPECT_EQ(runs, 2);
}

TEST(VisualEffectViewTest, ChangingTheMaterialReappliesToTheSameView)
{
    VisualEffectView view(VisualEffectMaterial::UnderWindowBackground, VisualEffectBlendingMode::BehindWindow,
        VisualEffectState::Active, false);
    // Construction already applies the material once, so the change below brings the count to 2.
    EXPECT_EQ(view.applyCount(), 1);
    EXPECT_EQ(view.fillColor(), view.palette().color(QPalette::Window));
    view.setMaterial(VisualEffectMaterial::Popover);
    EXPECT_EQ(view.applyCount(), 2);
    EXPECT_EQ(view.material(), VisualEffectMaterial::Popover);
    // Changing the material must leave the other settings as they were.
    EXPECT_EQ(view.blendingMode(), VisualEffectBlendingMode::BehindWindow);
    EXPECT_EQ(view.fillColor(), view.palette().color(QPalette::Base));
    view.resize(20, 20);
    // grab() renders the view without showing it. The pixel is taken from the middle of the 20 ×
    // 20 image, away from the edges.
    EXPECT_EQ(view.grab().toImage().pixelColor(10, 10), view.fillColor());
}

} // namespace
} // namespace TolvanUI
