#include <TolvanUI/CollectionViewScrollView.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

using namespace TolvanUI;

namespace {

void runUntil(const std::function<bool()>& done, int limitMilliseconds)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(limitMilliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Turns the wheel of the X server's pointer over a point of the window.
bool wheel(WId window, int button, int clicks)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window), QStringLiteral("200"),
            QStringLiteral("150"), QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(clicks),
            QString::number(button) });
    return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0;
}

// Real wheel clicks, as the X server delivers them through Qt, scroll the
// strip sideways: down to the right, up back to the left. The waits are
// limits only.
TEST(CollectionViewScrollViewX11Test, WheelClicksScrollSideways)
{
    QWidget window;
    window.resize(600, 300);
    CollectionViewScrollView* scrollView = new CollectionViewScrollView(&window);
    scrollView->setGeometry(0, 0, 600, 300);
    scrollView->setDocumentSize(QSizeF(3000, 300));
    window.show();
    runUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 5000);
    ASSERT_TRUE(window.windowHandle()->isExposed());

    ASSERT_TRUE(wheel(window.winId(), 5, 2));
    runUntil([&] { return scrollView->contentOffset().x() > 0; }, 5000);
    const QPointF scrolled = scrollView->contentOffset();
    EXPECT_GT(scrolled.x(), 0) << "wheel down scrolls to the right";
    EXPECT_EQ(scrolled.y(), 0) << "and not down";

    ASSERT_TRUE(wheel(window.winId(), 4, 1));
    runUntil([&] { return scrollView->contentOffset().x() < scrolled.x(); }, 5000);
    EXPECT_LT(scrollView->contentOffset().x(), scrolled.x()) << "wheel up scrolls back to the left";
}

} // namespace
