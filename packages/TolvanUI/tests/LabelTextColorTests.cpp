/*
 * Checks that setLabelTextColor keeps a label's text in step with the appearance it inherits from
 * its window. The colour is read back from the label's palette, and later appearance changes must
 * update it without another call.
 */
#include <TolvanUI/LabelTextColor.h>

#include <TolvanUI/Palette.h>

#include <Platform/AppearanceOverride.h>

#include <QLabel>

#include <gtest/gtest.h>

namespace TolvanUI {
namespace {

using Platform::Appearance;
using Platform::AppearanceName;

QColor textColour(const QLabel& label) { return label.palette().color(QPalette::WindowText); }

TEST(LabelTextColorTest, FollowsTheAppearanceOfItsWindow)
{
    QWidget window;
    auto* label = new QLabel(QStringLiteral("Copy something"), &window);
    Platform::setAppearanceOverride(&window, AppearanceName::Aqua);
    setLabelTextColor(*label, Palette::secondaryLabel());
    const QColor light = Palette::secondaryLabel().resolved(Appearance(AppearanceName::Aqua));
    const QColor dark = Palette::secondaryLabel().resolved(Appearance(AppearanceName::DarkAqua));
    // If both variants were equal, the checks below would pass without the label following
    // anything.
    ASSERT_NE(light, dark);
    EXPECT_EQ(textColour(*label), light);

    Platform::setAppearanceOverride(&window, AppearanceName::DarkAqua);
    EXPECT_EQ(textColour(*label), dark);
    Platform::setAppearanceOverride(&window, AppearanceName::Aqua);
    EXPECT_EQ(textColour(*label), light);
}

TEST(LabelTextColorTest, ASecondColourReplacesTheFirst)
{
    QWidget window;
    auto* label = new QLabel(QStringLiteral("Copy something"), &window);
    Platform::setAppearanceOverride(&window, AppearanceName::DarkAqua);
    setLabelTextColor(*label, Palette::secondaryLabel());
    setLabelTextColor(*label, Palette::label());
    EXPECT_EQ(textColour(*label), Palette::label().resolved(Appearance(AppearanceName::DarkAqua)));
    // A plain text label has no children of its own, so the one child is the object that follows
    // the appearance; a second call must not leave two.
    EXPECT_EQ(label->children().size(), 1) << "one follower";
}

} // namespace
} // namespace TolvanUI
