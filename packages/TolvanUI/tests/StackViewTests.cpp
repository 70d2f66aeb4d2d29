/*
 * Builds stacks of widgets with known size hints, solves their constraints and compares the
 * geometry with rectangles worked out by hand. A table drives the placement cases: each row makes
 * its boxes, turns them into stack attributes, sizes the stack and lays it out. Separate tests
 * cover hugging, hidden, removed and destroyed views, right-to-left order and a stack solved as
 * part of a window. Each geometry check comes after a layoutNow call on the anchor layout.
 */
#include <TolvanUI/StackView.h>
#include <TolvanUI/ViewLayout.h>
#include <TolvanUI/XXLayoutAnchorProvider.h>

#include <Platform/AnchorLayout.h>
#include <Platform/WidgetLayoutOptions.h>

#include <gtest/gtest.h>

#include <functional>

using namespace TolvanUI;
using Alignment = StackView::Alignment;
using Distribution = StackView::Distribution;

namespace {

// Overrides nothing but the size hint, so the natural size the stack works from is exactly the
// number written in the case.
class Box final : public QWidget {
public:
    explicit Box(QSize hint) : m_hint(hint) { }
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

struct StackCase {
    const char* name;
    std::vector<QSize> hints;
    // A function rather than a list, because custom spacing names one particular view and the
    // views exist only once the test has made them.
    std::function<std::vector<StackView::Attribute>(const QList<QWidget*>&)> attributes;
    // Empty: the stack's own size hint.
    QSize stackSize;
    QSize expectedStackSize;
    std::vector<QRect> expected;
    // The order is top, leading, bottom, trailing: { 2, 3, 4, 5 } puts the first view at (3, 2)
    // and grows a 106 by 10 row to 3 + 106 + 5 by 2 + 10 + 4, which is 114 by 16.
    DirectionalEdgeInsets insets {};
};

// Equal heights keep the cross axis out of the row results. The widths add up to 90, and two gaps
// of 8 make that 106.
const std::vector<QSize> kRow { { 20, 10 }, { 30, 10 }, { 40, 10 } };
// Heights differ too, so each alignment gives its own result: in a row 30 high, the view 10 high
// sits at y 0, 20 or 10 for top, bottom or centre.
const std::vector<QSize> kSteps { { 20, 10 }, { 30, 20 }, { 40, 30 } };

// Gives the braced lists a type, since a lambda cannot deduce its return type from a bare braced
// list.
std::vector<StackView::Attribute> attributes(std::initializer_list<StackView::Attribute> list) { return list; }

// At a width of 196, two gaps of 8 leave 180: filled equally that is 60 each, and in proportion to
// hints of 20, 30 and 40 it is 40, 60 and 80. Equal spacing at 200 shares out 200 - 90 as two gaps
// of 55. Equal centering evens out the centres instead, here 10, 95 and 180, so the gaps differ
// (60 and 50).
const StackCase kCases[] = {
    { "row_fill_with_spacing", kRow, [](auto) { return attributes({ 8.0 }); }, {}, { 106, 10 },
        { { 0, 0, 20, 10 }, { 28, 0, 30, 10 }, { 66, 0, 40, 10 } } },
    { "negative_spacing_overlaps", kRow, [](auto) { return attributes({ -5.0 }); }, {}, { 80, 10 },
        { { 0, 0, 20, 10 }, { 15, 0, 30, 10 }, { 40, 0, 40, 10 } } },
    { "custom_spacing_after_the_first", kRow, [](auto views) { return attributes({ 8.0, StackView::CustomSpacing { 20, views[0] } }); }, {}, { 118, 10 },
        { { 0, 0, 20, 10 }, { 40, 0, 30, 10 }, { 78, 0, 40, 10 } } },
    { "insets_at_the_edges", kRow, [](auto) { return attributes({ 8.0 }); }, {}, { 114, 16 },
        { { 3, 2, 20, 10 }, { 31, 2, 30, 10 }, { 69, 2, 40, 10 } }, { 2, 3, 4, 5 } },
    { "column_centred_across", kRow, [](auto) { return attributes({ StackView::vertical(), 8.0 }); }, {}, { 40, 46 },
        { { 10, 0, 20, 10 }, { 5, 18, 30, 10 }, { 0, 36, 40, 10 } } },
    { "later_orientation_wins", kRow, [](auto) { return attributes({ StackView::vertical(), StackView::horizontal(), 0.0 }); }, {}, { 90, 10 },
        { { 0, 0, 20, 10 }, { 20, 0, 30, 10 }, { 50, 0, 40, 10 } } },
    { "row_aligned_top", kSteps, [](auto) { return attributes({ 0.0, Alignment::Top }); }, {}, { 90, 30 },
        { { 0, 0, 20, 10 }, { 20, 0, 30, 20 }, { 50, 0, 40, 30 } } },
    { "row_aligned_bottom", kSteps, [](auto) { return attributes({ 0.0, Alignment::Bottom }); }, {}, { 90, 30 },
        { { 0, 20, 20, 10 }, { 20, 10, 30, 20 }, { 50, 0, 40, 30 } } },
    { "row_centred", kSteps, [](auto) { return attributes({ 0.0, Alignment::CenterY }); }, {}, { 90, 30 },
        { { 0, 10, 20, 10 }, { 20, 5, 30, 20 }, { 50, 0, 40, 30 } } },
    { "row_filled_across", kSteps, [](auto) { return attributes({ 0.0, Alignment::Height }); }, {}, { 90, 30 },
        { { 0, 0, 20, 30 }, { 20, 0, 30, 30 }, { 50, 0, 40, 30 } } },
    { "fill_equally", kRow, [](auto) { return attributes({ Distribution::FillEqually, 8.0 }); }, { 196, 10 }, { 196, 10 },
        { { 0, 0, 60, 10 }, { 68, 0, 60, 10 }, { 136, 0, 60, 10 } } },
    { "fill_proportionally", kRow, [](auto) { return attributes({ Distribution::FillProportionally, 8.0 }); }, { 196, 10 }, { 196, 10 },
        { { 0, 0, 40, 10 }, { 48, 0, 60, 10 }, { 116, 0, 80, 10 } } },
    { "equal_spacing", kRow, [](auto) { return attributes({ Distribution::EqualSpacing, 8.0 }); }, { 200, 10 }, { 200, 10 },
        { { 0, 0, 20, 10 }, { 75, 0, 30, 10 }, { 160, 0, 40, 10 } } },
    { "equal_spacing_hugs_when_free", kRow, [](auto) { return attributes({ Distribution::EqualSpacing, 8.0 }); }, {}, { 106, 10 },
        { { 0, 0, 20, 10 }, { 28, 0, 30, 10 }, { 66, 0, 40, 10 } } },
    { "equal_centering", kRow, [](auto) { return attributes({ Distribution::EqualCentering, 8.0 }); }, { 200, 10 }, { 200, 10 },
        { { 0, 0, 20, 10 }, { 80, 0, 30, 10 }, { 160, 0, 40, 10 } } },
};

class StackViewTest : public testing::TestWithParam<StackCase> {};

} // namespace

TEST_P(StackViewTest, PlacesArrangedViews)
{
    const StackCase& row = GetParam();
    QList<QWidget*> boxes;
    for (const QSize& hint : row.hints)
        boxes.append(new Box(hint));
    // The stack becomes the parent of the boxes and deletes them with itself, so the test must
    // not.
    StackView stack(row.attributes(boxes), boxes);
    stack.setEdgeInsets(row.insets);
    // A default QSize is (-1, -1) and therefore invalid, which selects the stack's own hint. The
    // insets have to be set by now because that hint includes them.
    const QSize size = row.stackSize.isValid() ? row.stackSize : stack.sizeHint();
    EXPECT_EQ(size, row.expectedStackSize);
    stack.resize(size);
    // Solves at once, as no event loop runs here to deliver a posted layout request. The cast
    // relies on the stack having installed an AnchorLayout.
    static_cast<Platform::AnchorLayout*>(stack.layout())->layoutNow();
    // Stops the test on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(boxes.size(), qsizetype(row.expected.size()));
    for (qsizetype i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(boxes[i]->geometry(), row.expected[std::size_t(i)]) << "view " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, StackViewTest, testing::ValuesIn(kCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(StackViewBehaviourTest, SpaceGoesToTheViewThatHugsLeast)
{
    QList<QWidget*> boxes { new Box({ 20, 10 }), new Box({ 30, 10 }), new Box({ 40, 10 }) };
    // With the lowest horizontal hugging the middle view takes all the slack: 200 - 2 * 8 - 20 -
    // 40 = 124, while its neighbours keep their hints.
    Platform::setContentHuggingPriority(*boxes[1], Qt::Horizontal, 200);
    StackView stack({ 8.0 }, boxes);
    stack.resize(200, 10);
    static_cast<Platform::AnchorLayout*>(stack.layout())->layoutNow();
    EXPECT_EQ(boxes[0]->geometry(), QRect(0, 0, 20, 10));
    EXPECT_EQ(boxes[1]->geometry(), QRect(28, 0, 124, 10));
    EXPECT_EQ(boxes[2]->geometry(), QRect(160, 0, 40, 10));
}

TEST(StackViewBehaviourTest, HiddenViewLeavesTheArrangementUntilShown)
{
    QList<QWidget*> boxes { new Box({ 20, 10 }), new Box({ 30, 10 }), new Box({ 40, 10 }) };
    StackView stack({ 8.0 }, boxes);
    boxes[1]->hide();
    // The hidden view takes one gap with it: 20 + 8 + 40 = 68.
    EXPECT_EQ(stack.sizeHint(), QSize(68, 10));
    stack.resize(stack.sizeHint());
    static_cast<Platform::AnchorLayout*>(stack.layout())->layoutNow();
    EXPECT_EQ(boxes[2]->geometry(), QRect(28, 0, 40, 10));
    // The stack is never shown in this test, so what counts is the view's own hide or show, not
    // whether it is on screen.
    boxes[1]->show();
    EXPECT_EQ(stack.sizeHint(), QSize(106, 10));
}

TEST(StackViewBehaviourTest, RemovingAllArrangedViewsKeepsThemAsChildren)
{
    QList<QWidget*> boxes { new Box({ 20, 10 }), new Box({ 30, 10 }) };
    StackView stack({}, boxes);
    // Makes the empty check further down meaningful by showing that there were constraints to
    // remove.
    EXPECT_FALSE(stack.stackConstraints().empty());
    stack.removeAllArrangedSubviews();
    EXPECT_TRUE(stack.arrangedSubviews().isEmpty());
    EXPECT_TRUE(stack.stackConstraints().empty());
    for (QWidget* box : boxes)
        EXPECT_EQ(box->parentWidget(), &stack);
}

TEST(StackViewBehaviourTest, DestroyedArrangedViewLeavesTheStack)
{
    QList<QWidget*> boxes { new Box({ 20, 10 }), new Box({ 30, 10 }) };
    StackView stack({ 8.0 }, boxes);
    // The stack is not told about this and has to notice by itself. From here on boxes[0] dangles,
    // so only boxes[1] may be used.
    delete boxes[0];
    EXPECT_EQ(stack.arrangedSubviews(), QList<QWidget*> { boxes[1] });
    EXPECT_EQ(stack.sizeHint(), QSize(30, 10));
}

TEST(StackViewBehaviourTest, RightToLeftRowStartsOnTheRight)
{
    QList<QWidget*> boxes { new Box({ 20, 10 }), new Box({ 30, 10 }) };
    StackView stack({ 8.0 }, boxes);
    stack.setLayoutDirection(Qt::RightToLeft);
    stack.setSpacing(8.0);
    stack.resize(58, 10);
    static_cast<Platform::AnchorLayout*>(stack.layout())->layoutNow();
    // The row is 20 + 8 + 30 = 58 wide. The first view ends at the right edge, so it starts at 58
    // - 20 = 38, and the second fills 0 to 30 beyond the gap.
    EXPECT_EQ(boxes[0]->geometry(), QRect(38, 0, 20, 10));
    EXPECT_EQ(boxes[1]->geometry(), QRect(0, 0, 30, 10));
}

// A stack inside a window is one more set of constraints in the window's
// engine: it takes no size hint of its own but hugs its views.
TEST(StackViewBehaviourTest, StackInsideAWindowIsSolvedWithIt)
{
    QWidget window;
    window.resize(300, 100);
    QList<QWidget*> boxes { new Box({ 20, 10 }), new Box({ 30, 14 }) };
    auto* stack = new StackView({ 8.0, Alignment::Top }, boxes);
    addSubviews(window, { stack }, [&] {
        // Leading and top are fixed, but trailing and bottom are only limits, so the window does
        // not stretch the stack. The negative constants keep 10 and 12 free at the far edges.
        return LayoutBuilder::buildBlock(XXLayoutAnchorProvider(stack).leadingAnchor().equalTo(XXLayoutAnchorProvider(&window).leadingAnchor(), 10),
            XXLayoutAnchorProvider(stack).topAnchor().equalTo(XXLayoutAnchorProvider(&window).topAnchor(), 12),
            XXLayoutAnchorProvider(stack).trailingAnchor().lessThanOrEqualTo(XXLayoutAnchorProvider(&window).trailingAnchor(), -10),
            XXLayoutAnchorProvider(stack).bottomAnchor().lessThanOrEqualTo(XXLayoutAnchorProvider(&window).bottomAnchor(), -12));
    });
    static_cast<Platform::AnchorLayout*>(window.layout())->layoutNow();
    EXPECT_EQ(stack->geometry(), QRect(10, 12, 58, 14));
    // Child geometry is relative to the stack, so the offset of (10, 12) does not appear here.
    EXPECT_EQ(boxes[0]->geometry(), QRect(0, 0, 20, 10));
    EXPECT_EQ(boxes[1]->geometry(), QRect(28, 0, 30, 14));
    // The margins and the stack together: 10 + 58 + 10 by 12 + 14 + 12.
    EXPECT_EQ(window.layout()->sizeHint(), QSize(78, 38));
}
