#include <TolvanUI/CollectionViewScrollView.h>

#include <MainLoop.h>

#include <QProcess>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>

using namespace TolvanUI;

namespace {

using Platform::kWindowManagerDeadline;
using Platform::runMainLoopUntil;

// Turns the wheel of the X server's pointer over a point of the window.
bool wheel(WId window, int button, int clicks)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window), QStringLiteral("200"),
            QStringLiteral("150"), QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(clicks),
            QString::number(button) });
    return xdotool.waitForFinished(30000) && xdotool.exitCode() == 0;
}

// Real wheel clicks, as the X server delivers them through Qt, scroll the
// strip sideways: down to the right, up back to the left edge.
TEST(CollectionViewScrollViewX11Test, WheelClicksScrollSideways)
{
    QWidget window;
    window.resize(600, 300);
    CollectionViewScrollView* scrollView = new CollectionViewScrollView(&window);
    scrollView->setGeometry(0, 0, 600, 300);
    scrollView->setDocumentSize(QSizeF(3000, 300));
    window.show();
    ASSERT_TRUE(runMainLoopUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); },
        kWindowManagerDeadline));

    ASSERT_TRUE(wheel(window.winId(), 5, 2));
    ASSERT_TRUE(runMainLoopUntil([&] { return scrollView->contentOffset().x() > 0; })) << "wheel down scrolls to the right";
    EXPECT_EQ(scrollView->contentOffset().y(), 0) << "and not down";

    // As many clicks up as down: only once they have all come in is the
    // strip back at its left edge, whenever the second click down came.
    ASSERT_TRUE(wheel(window.winId(), 4, 2));
    EXPECT_TRUE(runMainLoopUntil([&] { return scrollView->contentOffset().x() == 0; })) << "wheel up scrolls back to the left";
    EXPECT_EQ(scrollView->contentOffset().y(), 0);
}

} // namespace
