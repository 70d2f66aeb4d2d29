#include <TolvanUI/SwitchToggle.h>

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
    EXPECT_EQ(toggle.sizeHint(), QSize(26, 15));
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

} // namespace
} // namespace TolvanUI
