#include <TolvanApp/Settings/SettingsBlocks.h>

#include <TolvanUI/SwitchToggle.h>

#include <QLabel>

#include <gtest/gtest.h>

#include <string>

namespace Tolvan {
namespace {

struct RowCase {
    const char* name;
    QString title;
    int controlHeight;
    int expectedRowHeight; // at a width of 300
};

const RowCase kRowCases[] = {
    { "switch_sits_in_the_band", "Sound effects", 15, 16 },
    { "recorder_overhangs_evenly", "Activate Tolvan", 24, 24 },
    { "long_title_wraps_and_keeps_the_gap",
        "A title long enough to need more than one line at this width, and then some more", 15, -1 },
};

class SettingsRowTest : public testing::TestWithParam<RowCase> {};

TEST_P(SettingsRowTest, TheControlIsCentredOnTheBandAtLeastEightFromTheText)
{
    auto* control = new QWidget;
    control->setFixedSize(60, GetParam().controlHeight);
    SettingsRowView row(GetParam().title, std::nullopt, control);
    const int height = row.heightForWidth(300);
    row.resize(300, height);
    row.show();
    if (GetParam().expectedRowHeight > 0)
        EXPECT_EQ(height, GetParam().expectedRowHeight);
    else
        EXPECT_GT(height, 2 * SettingsRowView::kBandHeight);

    const double controlCentre = control->geometry().top() + control->height() / 2.0;
    EXPECT_NEAR(controlCentre, row.band().top() + SettingsRowView::kBandHeight / 2.0, 0.5);
    EXPECT_GE(control->geometry().top(), 0);
    EXPECT_LE(control->geometry().bottom(), row.height() - 1);
    EXPECT_EQ(row.titleLabel()->geometry().top(), row.band().top());
    EXPECT_GE(control->geometry().left() - row.titleLabel()->geometry().right() - 1, SettingsRowView::kMinimumGap);
    EXPECT_EQ(control->geometry().right(), row.width() - 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsRowTest, testing::ValuesIn(kRowCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SettingsRowViewTest, TheSwitchIsNamedByItsRowAndTheSubtitleSitsUnderTheTitle)
{
    auto* toggle = new TolvanUI::SwitchToggle;
    SettingsRowView row("Generate link previews", QString("May affect one-time links."), toggle);
    row.resize(400, row.heightForWidth(400));
    row.show();
    EXPECT_EQ(toggle->accessibleName(), "Generate link previews");
    ASSERT_NE(row.subtitleLabel(), nullptr);
    EXPECT_EQ(row.subtitleLabel()->geometry().top(), row.titleLabel()->geometry().bottom() + 1 + SettingsRowView::kTextSpacing);
}

TEST(GroupBoxViewTest, ABoxWithoutLabelStartsWithTheBox)
{
    GroupBoxView bare;
    bare.addRows({ new QLabel("one"), new QLabel("two") });
    bare.resize(bare.sizeHint());
    bare.show();
    EXPECT_EQ(bare.box()->geometry().top(), 0);

    GroupBoxView labelled(GroupBoxView::header("Ignore Applications", "Do not save content copied from them."));
    labelled.resize(400, labelled.sizeHint().height());
    labelled.show();
    EXPECT_GT(labelled.box()->geometry().top(), 0);
    // The label's text lines up with the text inside the box.
    EXPECT_EQ(labelled.label()->mapTo(&labelled, QPoint(0, 0)).x(), GroupBoxView::kHorizontalPadding);
}

} // namespace
} // namespace Tolvan
