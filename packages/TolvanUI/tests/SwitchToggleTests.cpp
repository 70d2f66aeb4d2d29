#include <TolvanUI/SwitchToggle.h>

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace TolvanUI {
namespace {

TEST(SwitchToggleTest, ClickAndSpaceToggleAndReportEachChange)
{
    SwitchToggle toggle;
    toggle.resize(toggle.sizeHint());
    QSignalSpy toggled(&toggle, &QAbstractButton::toggled);
    // The track, and room around it for the focus ring.
    EXPECT_EQ(toggle.sizeHint(), QSize(30, 19));
    EXPECT_FALSE(toggle.isChecked());

    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(20, 7));
    EXPECT_TRUE(toggle.isChecked());
    QTest::keyClick(&toggle, Qt::Key_Space);
    EXPECT_FALSE(toggle.isChecked());
    ASSERT_EQ(toggled.count(), 2);
    EXPECT_EQ(toggled.at(0).at(0).toBool(), true);
    EXPECT_EQ(toggled.at(1).at(0).toBool(), false);

    // A disabled switch keeps its state.
    toggle.setEnabled(false);
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(20, 7));
    EXPECT_FALSE(toggle.isChecked());
}

TEST(SwitchToggleTest, TheFocusRingGoesRoundTheTrackWithinTheWidget)
{
    QWidget window;
    auto* toggle = new SwitchToggle(&window);
    toggle->resize(toggle->sizeHint());
    window.show();
    QApplication::setActiveWindow(&window);
    // The active window hands its first control the focus: take it away.
    toggle->clearFocus();
    ASSERT_FALSE(toggle->hasFocus());
    const QImage unfocused = toggle->grab().toImage();
    toggle->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(toggle->hasFocus());
    const QImage focused = toggle->grab().toImage();

    const int right = toggle->width() - 1;
    const int bottom = toggle->height() - 1;
    const auto changed = [&](int x, int y) { return focused.pixel(x, y) != unfocused.pixel(x, y); };
    // Shown on every side of the track, at its ends as on its long sides...
    EXPECT_TRUE(changed(1, bottom / 2));
    EXPECT_TRUE(changed(right - 1, bottom / 2));
    EXPECT_TRUE(changed(right / 2, 1));
    EXPECT_TRUE(changed(right / 2, bottom - 1));
    // ...and round, leaving the corners of its square alone.
    for (const QPoint corner : { QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom) })
        EXPECT_FALSE(changed(corner.x(), corner.y())) << corner.x() << "," << corner.y();
}

} // namespace
} // namespace TolvanUI
