#include <Platform/WindowPresentation.h>

#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace Platform {
namespace {

// The window manager's close request is checked under X11, where it can be
// sent; here only what must still close.
TEST(CloseRequestTest, ClosingFromCodeStillCloses)
{
    QWidget window;
    window.show();
    int requests = 0;
    redirectCloseRequests(window, [&] { ++requests; });
    window.windowHandle()->close();
    EXPECT_FALSE(window.isVisible());
    window.show();
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(requests, 0);
}

TEST(MoveByBackgroundTest, TurnsOnAndOffOnce)
{
    QWidget window;
    setMovableByBackground(window, true);
    setMovableByBackground(window, true);
    EXPECT_TRUE(isMovableByBackground(window));
    EXPECT_EQ(window.children().size(), 1);
    setMovableByBackground(window, false);
    EXPECT_FALSE(isMovableByBackground(window));
    EXPECT_TRUE(window.children().isEmpty());
}

} // namespace
} // namespace Platform
