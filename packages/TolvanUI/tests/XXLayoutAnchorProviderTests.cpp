/*
 * Tests the constraints that the anchor provider builds, first as values and then by the frames
 * they give. The fixture fixes a panel in a window; a test adds constraints for a second view,
 * activates them, lays out and compares geometry. The provider's operations return their
 * constraints inactive and in a fixed order; activate() or addSubviews() puts them to work.
 */
#include <TolvanUI/ViewLayout.h>
#include <TolvanUI/XXLayoutAnchorProvider.h>

#include <Platform/AnchorLayout.h>
#include <Platform/LayoutGuide.h>

#include <QWidget>

#include <gtest/gtest.h>

using namespace TolvanUI;
using Platform::LayoutAttribute;
using Platform::LayoutRelation;

namespace {

// A 300 × 200 window holding a 200 × 100 panel at (50, 40), and a view that
// the test's constraints place relative to the panel.
class AnchorProviderTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(300, 200);
        // Installs the AnchorLayout that layOut() relies on. The view gets no constraints here, so
        // that each test can place it freely.
        addSubviews(window, { panel, view }, [&] {
            return LayoutBuilder::buildBlock(XXLayoutAnchorProvider(panel).size(200, 100),
                panel_leading(), XXLayoutAnchorProvider(panel).topAnchor().equalTo(XXLayoutAnchorProvider(&window).topAnchor(), 40));
        });
    }

    LayoutConstraintRef panel_leading()
    {
        return XXLayoutAnchorProvider(panel).leadingAnchor().equalTo(XXLayoutAnchorProvider(&window).leadingAnchor(), 50);
    }

    // Runs the layout at once, as the window is not shown and no event loop turns. The cast is
    // unchecked and needs the layout that SetUp installed.
    void layOut() { static_cast<Platform::AnchorLayout*>(window.layout())->layoutNow(); }

    QWidget window;
    QWidget* panel = new QWidget;
    QWidget* view = new QWidget;
};

struct Expectation {
    LayoutAttribute first;
    LayoutRelation relation;
    double constant;
};

void expectConstraints(const LayoutConstraints& constraints, std::initializer_list<Expectation> expected)
{
    // Stops before indexing when the counts differ. ASSERT leaves only this helper, not the
    // calling test.
    ASSERT_EQ(constraints.size(), expected.size());
    std::size_t i = 0;
    for (const Expectation& expectation : expected) {
        EXPECT_EQ(constraints[i]->firstAnchor().attribute(), expectation.first) << i;
        EXPECT_EQ(constraints[i]->relation(), expectation.relation) << i;
        EXPECT_EQ(constraints[i]->constant(), expectation.constant) << i;
        EXPECT_FALSE(constraints[i]->isActive()) << i;
        ++i;
    }
}

} // namespace

TEST_F(AnchorProviderTest, OperationsReturnInactiveConstraintsInTheirOrder)
{
    const XXLayoutAnchorProvider receiver(view);
    const XXLayoutAnchorProvider other(panel);
    // Bottom and trailing come out negative because an anchor is offset along its axis: 5 inwards
    // from the panel's bottom is bottom − 5.
    expectConstraints(receiver.pinEdges(other, { 5, 10, 5, 10 }),
        { { LayoutAttribute::Top, LayoutRelation::Equal, 5 }, { LayoutAttribute::Leading, LayoutRelation::Equal, 10 },
            { LayoutAttribute::Bottom, LayoutRelation::Equal, -5 }, { LayoutAttribute::Trailing, LayoutRelation::Equal, -10 } });
    expectConstraints(receiver.size(56, 56),
        { { LayoutAttribute::Width, LayoutRelation::Equal, 56 }, { LayoutAttribute::Height, LayoutRelation::Equal, 56 } });
    expectConstraints(receiver.minimumSize(20, 30),
        { { LayoutAttribute::Width, LayoutRelation::GreaterThanOrEqual, 20 }, { LayoutAttribute::Height, LayoutRelation::GreaterThanOrEqual, 30 } });
    expectConstraints(receiver.center(other, 0, -17),
        { { LayoutAttribute::CenterX, LayoutRelation::Equal, 0 }, { LayoutAttribute::CenterY, LayoutRelation::Equal, -17 } });
}

struct PinCase {
    const char* name;
    std::function<LayoutConstraints(XXLayoutAnchorProvider, XXLayoutAnchorProvider)> constraints;
    QRect expected;
};

// Expected frames follow from the panel at (50, 40), 200 × 100. With insets 5 and 10: x = 50 + 10,
// y = 40 + 5, width 200 − 20, height 100 − 10. Centred 17 up: x = 150 − 28 = 122, y = 90 − 17 − 28
// = 45. In the last row the required minimum of 30 beats the wish for 5 at priority 500, while the
// wish for 50 exceeds the minimum of 20 and holds.
const PinCase kPinCases[] = {
    { "pin_edges_with_insets", [](auto view, auto panel) { return view.pinEdges(panel, { 5, 10, 5, 10 }); }, QRect(60, 45, 180, 90) },
    { "pin_edges_default_insets", [](auto view, auto panel) { return view.pinEdges(panel); }, QRect(50, 40, 200, 100) },
    { "horizontal_edges_then_height",
        [](auto view, auto panel) { return LayoutBuilder::buildBlock(view.pinHorizontalEdges(panel, 0), view.topAnchor().equalTo(panel.topAnchor()), view.heightAnchor().equalToConstant(7)); },
        QRect(50, 40, 200, 7) },
    { "vertical_edges_with_inset",
        [](auto view, auto panel) { return LayoutBuilder::buildBlock(view.pinVerticalEdges(panel, 10), view.leadingAnchor().equalTo(panel.leadingAnchor()), view.widthAnchor().equalToConstant(7)); },
        QRect(50, 50, 7, 80) },
    // y −17 is 17 points up in Qt's y-down coordinates.
    { "centre_seventeen_up", [](auto view, auto panel) { return LayoutBuilder::buildBlock(view.center(panel, 0, -17), view.size(56, 56)); }, QRect(122, 45, 56, 56) },
    { "minimum_size_over_a_smaller_wish",
        [](auto view, auto panel) { return LayoutBuilder::buildBlock(view.minimumSize(30, 20), view.center(panel), withPriority(view.widthAnchor().equalToConstant(5), 500), withPriority(view.heightAnchor().equalToConstant(50), 500)); },
        QRect(135, 65, 30, 50) },
};

class AnchorPinTest : public AnchorProviderTest, public testing::WithParamInterface<PinCase> {};

TEST_P(AnchorPinTest, PlacesTheRealFrame)
{
    const LayoutConstraints constraints = activate([&] { return GetParam().constraints(view, panel); });
    for (const LayoutConstraintRef& constraint : constraints)
        EXPECT_TRUE(constraint->isActive());
    layOut();
    // The panel must stay put: constraints on the view may not pull on what it is pinned to.
    EXPECT_EQ(panel->geometry(), QRect(50, 40, 200, 100));
    EXPECT_EQ(view->geometry(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnchorPinTest, testing::ValuesIn(kPinCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(AnchorProviderTest, AViewPinsToAGuideAndAGuideToAView)
{
    auto* guide = new Platform::LayoutGuide(window);
    activate([&] {
        return LayoutBuilder::buildBlock(XXLayoutAnchorProvider(guide).pinEdges(panel, DirectionalEdgeInsets::all(20)),
            XXLayoutAnchorProvider(view).pinEdges(guide, DirectionalEdgeInsets::symmetric(5, 0)));
    });
    layOut();
    // The guide lies 20 inside the panel: 50 + 20, 40 + 20, 200 − 40, 100 − 40. The view then
    // loses 5 on the left and right only: 70 + 5 and 160 − 10.
    EXPECT_EQ(guide->frame(), QRectF(70, 60, 160, 60));
    EXPECT_EQ(view->geometry(), QRect(75, 60, 150, 60));
}

TEST_F(AnchorProviderTest, RightToLeftInsetsStayInwards)
{
    window.setLayoutDirection(Qt::RightToLeft);
    activate([&] {
        return LayoutBuilder::buildBlock(XXLayoutAnchorProvider(view).pinHorizontalEdges(panel, 0),
            XXLayoutAnchorProvider(view).leadingAnchor().lessThanOrEqualTo(XXLayoutAnchorProvider(panel).leadingAnchor()),
            XXLayoutAnchorProvider(view).pinVerticalEdges(panel, 0));
    });
    layOut();
    // Leading is now the right edge. The panel stands 50 from it, and 300 − 50 − 200 puts its left
    // side at 50 again; the inequality holds with both edges equal.
    EXPECT_EQ(view->geometry(), QRect(50, 40, 200, 100));
}
