#include <Platform/PanelWindow.h>

#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

using namespace Platform;

namespace {

struct FrameCase {
    const char* name;
    const char* text;
    std::optional<QRect> expected;
};

const FrameCase kFrameCases[] = {
    { "plain", "0 748 1024 332", QRect(0, 748, 1024, 332) },
    { "second_screen_origin", "-1920 -80 1920 412", QRect(-1920, -80, 1920, 412) },
    { "three_numbers", "0 0 1024", std::nullopt },
    { "five_numbers", "0 0 1024 332 1", std::nullopt },
    { "not_a_number", "0 0 wide 332", std::nullopt },
    { "zero_height", "0 0 1024 0", std::nullopt },
    { "negative_width", "0 0 -5 332", std::nullopt },
    { "empty", "", std::nullopt },
};

class FrameStringTest : public testing::TestWithParam<FrameCase> {};

TEST_P(FrameStringTest, ReadsOnlyWellFormedFrames)
{
    EXPECT_EQ(frameFromString(QString::fromUtf8(GetParam().text)), GetParam().expected);
    if (GetParam().expected) {
        EXPECT_EQ(frameFromString(frameString(*GetParam().expected)), GetParam().expected) << "round trip";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameStringTest, testing::ValuesIn(kFrameCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PanelWindowTest, FloatingPanelIsAFramelessToolAboveOthers)
{
    QWidget window;
    makeFloatingPanel(window);
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // Off X11 there are no window-manager states to read.
    EXPECT_TRUE(netWmStates(window).isEmpty());
}

} // namespace
