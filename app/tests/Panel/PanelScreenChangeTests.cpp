// The panel between two screens. They come from the offscreen platform's
// two-screen configuration (two-screens.json), which the test entry
// TolvanApp.PanelOnTwoScreens runs these with; on one screen they are skipped.

#include "PanelTestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace Tolvan {
namespace {

using PanelTesting::PanelTest;

class PanelOnTwoScreensTest : public PanelTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::screens().size() < 2)
            GTEST_SKIP() << "needs two screens: run by TolvanApp.PanelOnTwoScreens";
        PanelTest::SetUp();
        compositor = false;
    }

    static QScreen& first() { return *QGuiApplication::screens().at(0); }
    static QScreen& second() { return *QGuiApplication::screens().at(1); }

    // The panel shown on the screen under the pointer, as it is set now.
    std::unique_ptr<MainWindowController> makeController()
    {
        auto made = options();
        made.screen = [this] { return pointerScreen; };
        return std::make_unique<MainWindowController>(std::move(made));
    }

    // The window system says the window is now on `screen`, as it does
    // after the window manager or a drag moved it there.
    static void reportScreen(MainWindowController& controller, QScreen& screen)
    {
        controller.window().windowHandle()->setScreen(&screen);
        QCoreApplication::processEvents();
    }

    static QRect bottomEdgeOf(const QScreen& screen, int height)
    {
        const QRect area = screen.geometry();
        return QRect(area.left(), area.bottom() + 1 - height, area.width(), height);
    }

    QScreen* pointerScreen { &first() };
};

TEST_F(PanelOnTwoScreensTest, ShowsAcrossTheBottomOfTheScreenUnderThePointer)
{
    withStore([&] {
        auto controller = makeController();
        pointerScreen = &second();
        controller->showWindow();
        EXPECT_EQ(controller->window().geometry(), bottomEdgeOf(second(), MainWindow::kDefaultHeight));
        controller->close();

        pointerScreen = &first();
        controller->showWindow();
        EXPECT_EQ(controller->window().geometry(), bottomEdgeOf(first(), MainWindow::kDefaultHeight));
    });
}

TEST_F(PanelOnTwoScreensTest, AShownPanelMovedToAnotherScreenSpansThatScreensBottomEdge)
{
    withStore([&] {
        auto controller = makeController();
        controller->showWindow();
        ASSERT_EQ(controller->window().windowHandle()->screen(), &first());

        reportScreen(*controller, second());
        EXPECT_EQ(controller->window().geometry(), bottomEdgeOf(second(), MainWindow::kDefaultHeight));
        EXPECT_TRUE(controller->window().isVisible());

        // And back: the screen it came from is the one it now left.
        reportScreen(*controller, first());
        EXPECT_EQ(controller->window().geometry(), bottomEdgeOf(first(), MainWindow::kDefaultHeight));
    });
}

TEST_F(PanelOnTwoScreensTest, AScreenChangeBeforeTheFirstShowOrAfterClosingChangesNothing)
{
    withStore([&] {
        auto controller = makeController();
        controller->window().winId();
        const QRect unshown = controller->window().geometry();
        reportScreen(*controller, second());
        EXPECT_EQ(controller->window().geometry(), unshown) << "never shown";
        EXPECT_FALSE(controller->window().isVisible());

        controller->showWindow();
        controller->close();
        ASSERT_FALSE(controller->window().isVisible());
        const QRect closed = controller->window().geometry();
        reportScreen(*controller, second());
        EXPECT_EQ(controller->window().geometry(), closed) << "closed";
        EXPECT_FALSE(controller->window().isVisible());
        EXPECT_FALSE(controller->isVisible.value());
    });
}

} // namespace
} // namespace Tolvan
