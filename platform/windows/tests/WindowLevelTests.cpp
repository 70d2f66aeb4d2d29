/*
 * Checks how a numeric window level turns into Qt window flags and reads back. Each table row is
 * run as its own test on a fresh window, and a separate test covers changing the level of a window
 * already on screen.
 */
#include <Platform/WindowLevel.h>

#include <QWidget>

#include <gtest/gtest.h>

namespace Platform {
namespace {

struct Case {
    const char* name;
    int level;
    bool staysOnTop;
    bool bypassesWindowManager;
};

// A level between two named ones takes the flags of the lower: 999 stays on top like kFloating but
// does not yet bypass the window manager.
const Case kCases[] = {
    { "normal", WindowLevel::kNormal, false, false },
    { "below_floating", 23, false, false },
    { "floating", WindowLevel::kFloating, true, false },
    { "between", 999, true, false },
    { "screen_saver", WindowLevel::kScreenSaver, true, true },
};

class WindowLevelTest : public testing::TestWithParam<Case> {};

TEST_P(WindowLevelTest, SetsFlagsAndKeepsOthers)
{
    QWidget window(nullptr, Qt::Window | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    // From the highest level down to the row's, so flags are also taken away.
    setWindowLevel(window, WindowLevel::kScreenSaver);
    setWindowLevel(window, GetParam().level);
    const auto flags = window.windowFlags();
    EXPECT_EQ(flags.testFlag(Qt::WindowStaysOnTopHint), GetParam().staysOnTop);
    EXPECT_EQ(flags.testFlag(Qt::X11BypassWindowManagerHint), GetParam().bypassesWindowManager);
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    // The flags alone can't give this answer, since 23 and kNormal set the same ones: the exact
    // number has to come back.
    EXPECT_EQ(windowLevel(window), GetParam().level);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowLevelTest, testing::ValuesIn(kCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(WindowLevelStateTest, AVisibleWindowStaysVisible)
{
    QWidget window;
    window.show();
    // Qt hides a visible window when its flags are changed through setWindowFlags, so a level
    // change has to leave it shown again.
    setWindowLevel(window, WindowLevel::kFloating);
    EXPECT_TRUE(window.isVisible());
}

} // namespace
} // namespace Platform
