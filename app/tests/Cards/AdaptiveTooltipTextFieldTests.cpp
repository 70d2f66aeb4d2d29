/*
 * Checks when a label shows the tool tip it was asked to show, and how text is cut to a number of
 * lines. The table's rows give a text, a tool tip and a width, and the visible tool tip is
 * compared after layout; a further test resizes one label both ways. The last test uses
 * CardTextLabel directly.
 */
#include <TolvanApp/Cards/AdaptiveTooltipTextField.h>

#include <gtest/gtest.h>

#include <optional>

namespace Tolvan {
namespace {

// The tool tip shows when it adds something to what the label shows.
struct ToolTipCase {
    // Becomes part of the test's name, where GoogleTest accepts letters, digits and underscores.
    const char* name;
    QString text;
    std::optional<QString> asked;
    int width;
    // An empty string means that no tool tip is visible.
    QString shown;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its
    // bytes.
    friend void PrintTo(const ToolTipCase& row, std::ostream* out) { *out << row.name; }
};

// Has to stand before kCases, whose rows copy it: such globals are initialised in the order they
// are written.
const QString kLong = QStringLiteral("A text that is much too long for a narrow label");

const ToolTipCase kCases[] = {
    { "cut_text_shows_it", kLong, kLong, 60, kLong },
    { "text_in_full_shows_none", kLong, kLong, 2000, QString() },
    { "other_text_always_shows", QStringLiteral("short"), QStringLiteral("https://example.org/short"), 2000,
        QStringLiteral("https://example.org/short") },
    { "none_asked_shows_none", kLong, std::nullopt, 60, QString() },
};

class AdaptiveTooltipTest : public testing::TestWithParam<ToolTipCase> {};

TEST_P(AdaptiveTooltipTest, DecidesAtLayout)
{
    const ToolTipCase& row = GetParam();
    AdaptiveTooltipTextField field;
    field.setText(row.text);
    field.setStoredToolTip(row.asked);
    field.show(); // a hidden widget is laid out only when shown
    field.resize(row.width, field.heightForWidth(row.width));
    EXPECT_EQ(field.toolTip(), row.shown);
    EXPECT_EQ(field.storedToolTip(), row.asked) << "the asked-for tool tip is kept whatever shows";
}

INSTANTIATE_TEST_SUITE_P(Cases, AdaptiveTooltipTest, testing::ValuesIn(kCases),
    [](const auto& row) { return std::string(row.param.name); });

// Resizing decides again: widening shows the text whole and drops the
// tool tip, narrowing brings it back.
TEST(AdaptiveTooltipTextFieldTest, FollowsTheWidth)
{
    AdaptiveTooltipTextField field;
    field.setText(kLong);
    field.setStoredToolTip(kLong);
    field.show();
    field.resize(60, 20);
    EXPECT_EQ(field.toolTip(), kLong);
    field.resize(2000, 20);
    EXPECT_EQ(field.toolTip(), QString());
    field.resize(60, 20);
    EXPECT_EQ(field.toolTip(), kLong);
}

TEST(CardTextLabelTest, CutsTheLastVisibleLineAtItsEnd)
{
    CardTextLabel label;
    label.setWrapping(CardTextLabel::Wrapping::Words);
    label.setMaximumLines(2);
    label.setText(kLong + QStringLiteral(" ") + kLong);
    label.resize(120, 40);
    const QStringList lines = label.visibleLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.back().endsWith(QStringLiteral("\u2026")));
    EXPECT_TRUE(kLong.startsWith(lines.front().trimmed()));
    EXPECT_TRUE(label.isTruncated());
    // Zero lifts the limit of two lines. The label is still 40 high, yet its text no longer counts
    // as cut, and visibleLines() gives more than two lines.
    label.setMaximumLines(0);
    EXPECT_FALSE(label.isTruncated());
    EXPECT_GT(label.visibleLines().size(), 2);
}

} // namespace
} // namespace Tolvan
