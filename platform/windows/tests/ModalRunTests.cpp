#include <Platform/ModalRun.h>

#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace Platform {
namespace {

TEST(ModalRunTest, ReturnsTheResponseItWasStoppedWith)
{
    QWidget window;
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(modalRunDepth(), 1);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
        stopModal(7);
        stopModal(9); // the run already ends with 7
    });
    EXPECT_EQ(runModal(window), 7);
    EXPECT_EQ(modalRunDepth(), 0);
}

TEST(ModalRunTest, StopEndsTheInnermostRun)
{
    QWidget outer;
    QWidget inner;
    int innerResponse = -1;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] { stopModal(2); });
        innerResponse = runModal(inner);
        EXPECT_EQ(modalRunDepth(), 1);
        stopModal(1);
    });
    EXPECT_EQ(runModal(outer), 1);
    EXPECT_EQ(innerResponse, 2);
}

TEST(ModalRunTest, StopWithoutARunDoesNothing)
{
    stopModal(3);
    EXPECT_EQ(modalRunDepth(), 0);
}

} // namespace
} // namespace Platform
