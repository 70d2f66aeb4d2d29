/*
 * Drives constraint layout through real Qt widgets: constraints are activated, the engine solves
 * them for a window size, and the resulting geometry is compared with hand-worked numbers or the
 * widgets' own size hints. The fixture gives a test its own window with an anchor layout, and its
 * layout helper resizes and solves at once, so results can be read without an event loop. Tests
 * about Qt's layout requests show the window and deliver posted events instead. A constraint that
 * cannot be kept is dropped rather than fatal, so those tests look at active flags, constraint
 * counts and captured log entries.
 */
#include <Platform/AnchorLayout.h>
#include <CapturingLogSink.h>
#include <Platform/LayoutConstraint.h>
#include <Platform/LayoutEngine.h>
#include <Platform/LayoutGuide.h>
#include <Platform/WidgetLayoutOptions.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

using namespace Platform;

namespace {

// A window of a given size with an anchor layout; children added through
// `child` are placed by constraints.
class LayoutEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(300, 200);
        // Has to run before the layout helper, which casts window.layout() to AnchorLayout without
        // checking it.
        AnchorLayout::ensure(window);
    }

    template<typename T = QWidget>
    T* child(const char* name)
    {
        // The window owns the widget as its Qt parent, so tests leave it alone unless deletion or
        // reparenting is what they test.
        auto* widget = new T(&window);
        // The name also ends up in the engine's log messages, as in "QWidget#box.width", which
        // some tests compare word for word.
        widget->setObjectName(name);
        // Hands the widget's position over to the constraints. The cell in the layout root test
        // skips this step and is placed with setGeometry instead.
        setFrameTranslation(*widget, FrameTranslation::Off);
        return widget;
    }

    void layout(QSize size)
    {
        window.resize(size);
        // Solves right here instead of waiting for Qt to deliver a layout request, so the window
        // can stay hidden and geometry is valid on return.
        static_cast<AnchorLayout*>(window.layout())->layoutNow();
    }

    // Each call builds a new item around the same window, so constraints made from separate calls
    // still refer to one root.
    LayoutItem root() { return LayoutItem(&window); }

    QWidget window;
};

QLabel* makeLabel(QWidget& parent, const QString& text)
{
    auto* label = new QLabel(text, &parent);
    setFrameTranslation(*label, FrameTranslation::Off);
    return label;
}

} // namespace

// Offsets are added to the other item's edge, so insets at the bottom and trailing sides are
// negative. At 300 by 200 the box runs from 10 to 290 and from 5 to 195, giving 280 by 190.
TEST_F(LayoutEngineTest, PinnedEdgesWithInsets)
{
    QWidget* box = child("box");
    LayoutItem item(box);
    LayoutConstraint::activate({
        item.topAnchor().equalTo(root().topAnchor(), 5),
        item.leadingAnchor().equalTo(root().leadingAnchor(), 10),
        item.bottomAnchor().equalTo(root().bottomAnchor(), -5),
        item.trailingAnchor().equalTo(root().trailingAnchor(), -10),
    });
    layout({ 300, 200 });
    EXPECT_EQ(box->geometry(), QRect(10, 5, 280, 190));
    // The same constraints are solved again for another size without being activated anew: 120 -
    // 20 = 100 wide and 60 - 10 = 50 high.
    layout({ 120, 60 });
    EXPECT_EQ(box->geometry(), QRect(10, 5, 100, 50));
}

// One row per reading direction. From right to left the first widget starts 10 in from the right
// edge of a 300 wide window, so its left side is at 300 - 10 - 50 = 240.
struct DirectionCase {
    const char* name;
    Qt::LayoutDirection direction;
    QRect expected;
};

const DirectionCase kDirectionCases[] = {
    { "left_to_right", Qt::LeftToRight, QRect(10, 0, 50, 20) },
    { "right_to_left", Qt::RightToLeft, QRect(240, 0, 50, 20) },
};

class LayoutDirectionTest : public LayoutEngineTest, public testing::WithParamInterface<DirectionCase> {};

// "Leading + 10" is ten points in from the start of the line, whichever side
// that is; the trailing widget then sits after it, again in reading order.
TEST_P(LayoutDirectionTest, LeadingAndTrailingFollowTheDirection)
{
    window.setLayoutDirection(GetParam().direction);
    QWidget* first = child("first");
    QWidget* second = child("second");
    LayoutItem a(first);
    LayoutItem b(second);
    LayoutConstraint::activate({
        a.leadingAnchor().equalTo(root().leadingAnchor(), 10),
        a.topAnchor().equalTo(root().topAnchor()),
        a.widthAnchor().equalToConstant(50),
        a.heightAnchor().equalToConstant(20),
        b.leadingAnchor().equalTo(a.trailingAnchor(), 4),
        b.topAnchor().equalTo(root().topAnchor()),
        b.widthAnchor().equalToConstant(30),
        b.heightAnchor().equalToConstant(20),
    });
    layout({ 300, 200 });
    EXPECT_EQ(first->geometry(), GetParam().expected);
    // From left to right the second widget follows at 10 + 50 + 4 = 64. From right to left the
    // first one's trailing edge is its left side, 240, so the gap and the width are both
    // subtracted, giving 206.
    const int expectedSecondX = GetParam().direction == Qt::LeftToRight ? 64 : 240 - 4 - 30;
    EXPECT_EQ(second->geometry(), QRect(expectedSecondX, 0, 30, 20));
}

// Direction is read when solving, not fixed at activation: the constraints are activated once, and
// each flip followed by a pass moves the box between 10 and 300 - 10 - 50 = 240.
TEST_F(LayoutEngineTest, ChangingTheDirectionMirrorsActiveConstraints)
{
    QWidget* box = child("box");
    LayoutItem item(box);
    LayoutConstraint::activate({ item.leadingAnchor().equalTo(root().leadingAnchor(), 10), item.topAnchor().equalTo(root().topAnchor()),
        item.widthAnchor().equalToConstant(50), item.heightAnchor().equalToConstant(20) });
    layout({ 300, 200 });
    EXPECT_EQ(box->x(), 10);
    window.setLayoutDirection(Qt::RightToLeft);
    layout({ 300, 200 });
    EXPECT_EQ(box->x(), 240);
    window.setLayoutDirection(Qt::LeftToRight);
    layout({ 300, 200 });
    EXPECT_EQ(box->x(), 10);
}

// GoogleTest builds test names from the row names, which therefore must be unique and free of
// spaces and hyphens.
INSTANTIATE_TEST_SUITE_P(Directions, LayoutDirectionTest, testing::ValuesIn(kDirectionCases),
    [](const auto& row) { return std::string(row.param.name); });

// The window's width is what the box wishes for, and the bounds are 50 and 120: 80 is granted, 300
// is cut to 120 and 30 is raised to 50, wider than the window itself.
struct BoundsCase {
    const char* name;
    int windowWidth;
    int expectedWidth;
};

const BoundsCase kBoundsCases[] = {
    { "wish_inside_bounds", 80, 80 },
    { "capped_by_at_most", 300, 120 },
    { "held_by_at_least", 30, 50 },
};

class LayoutBoundsTest : public LayoutEngineTest, public testing::WithParamInterface<BoundsCase> {};

// Constraints given no priority are required, at 1000, so the two bounds hold and the wish at 500
// gets only as close to the window's width as they let it. No constraint touches the box's right
// edge, so it may stick out of a narrow window.
TEST_P(LayoutBoundsTest, AtLeastAndAtMostBoundAWish)
{
    QWidget* box = child("box");
    LayoutItem item(box);
    LayoutConstraint::activate({
        item.leftAnchor().equalTo(root().leftAnchor()),
        item.topAnchor().equalTo(root().topAnchor()),
        item.heightAnchor().equalToConstant(10),
        item.widthAnchor().greaterThanOrEqualToConstant(50),
        item.widthAnchor().lessThanOrEqualToConstant(120),
        withPriority(item.widthAnchor().equalTo(root().widthAnchor()), 500),
    });
    layout({ GetParam().windowWidth, 100 });
    EXPECT_EQ(box->width(), GetParam().expectedWidth);
}

INSTANTIATE_TEST_SUITE_P(Bounds, LayoutBoundsTest, testing::ValuesIn(kBoundsCases),
    [](const auto& row) { return std::string(row.param.name); });

// One wish at 750 against thirty at 250: levels do not add up.
TEST_F(LayoutEngineTest, OneHighPriorityOutweighsManyLowOnes)
{
    QWidget* box = child("box");
    LayoutItem item(box);
    LayoutConstraints constraints {
        item.leftAnchor().equalTo(root().leftAnchor()),
        item.topAnchor().equalTo(root().topAnchor()),
        item.heightAnchor().equalToConstant(10),
        withPriority(item.widthAnchor().equalToConstant(100), kLayoutPriorityDefaultHigh),
    };
    // Asks for widths from 10 to 39, all below 100. If priorities were summed as weights, 30 times
    // 250 would be 7500 and beat the single 750, pulling the box narrower.
    for (int i = 0; i < 30; ++i)
        constraints.push_back(withPriority(item.widthAnchor().equalToConstant(10 + i), kLayoutPriorityDefaultLow));
    LayoutConstraint::activate(constraints);
    layout({ 300, 200 });
    EXPECT_EQ(box->width(), 100);
}

// Only the first label's priorities vary; the second keeps its defaults. The rows put the first
// one just above or below the second: 251 or 249 for hugging, which matters when the window is too
// wide at 600, and 751 or 749 for compression resistance, which matters when it is too narrow at
// 60.
struct HuggingCase {
    const char* name;
    int windowWidth;
    LayoutPriority firstHugging;
    LayoutPriority firstCompression;
    // Which label keeps exactly its size hint.
    bool firstKeepsHint;
};

const HuggingCase kHuggingCases[] = {
    { "extra_space_goes_to_the_looser_hugger", 600, 251, 750, true },
    { "extra_space_goes_to_the_first_when_it_hugs_less", 600, 249, 750, false },
    { "the_weaker_resister_is_squeezed", 60, 250, 751, true },
    { "the_first_is_squeezed_when_it_resists_less", 60, 250, 749, false },
};

class HuggingTest : public LayoutEngineTest, public testing::WithParamInterface<HuggingCase> {};

// Two labels fill a row between the window's edges.
TEST_P(HuggingTest, HuggingAndCompressionResistanceDecideWhoGivesWay)
{
    QLabel* first = makeLabel(window, "Clipboard");
    QLabel* second = makeLabel(window, "History");
    setContentHuggingPriority(*first, Qt::Horizontal, GetParam().firstHugging);
    setContentCompressionResistancePriority(*first, Qt::Horizontal, GetParam().firstCompression);
    LayoutItem a(first);
    LayoutItem b(second);
    LayoutConstraint::activate({
        a.leadingAnchor().equalTo(root().leadingAnchor()),
        b.leadingAnchor().equalTo(a.trailingAnchor()),
        b.trailingAnchor().equalTo(root().trailingAnchor()),
        a.topAnchor().equalTo(root().topAnchor()),
        b.topAnchor().equalTo(root().topAnchor()),
    });
    layout({ GetParam().windowWidth, 100 });
    // The row has no gaps and is pinned at both ends, so the widths must add up to the window's
    // width whichever label gives way.
    EXPECT_EQ(first->width() + second->width(), GetParam().windowWidth);
    if (GetParam().firstKeepsHint)
        EXPECT_EQ(first->width(), first->sizeHint().width());
    else
        EXPECT_EQ(second->width(), second->sizeHint().width());
    // No constraint sets a height or a bottom edge, so the height comes from the size hint alone.
    EXPECT_EQ(first->height(), first->sizeHint().height());
}

INSTANTIATE_TEST_SUITE_P(Cases, HuggingTest, testing::ValuesIn(kHuggingCases),
    [](const auto& row) { return std::string(row.param.name); });

// A conflict is settled during activation, before any layout pass. The list is taken in order, so
// the 50 that comes first stays and the 80 after it is the one dropped.
TEST_F(LayoutEngineTest, RequiredConstraintThatCannotHoldIsDroppedAndLogged)
{
    // Has to exist before the constraints are activated, since that is when the message is logged.
    CapturingLogSink log;
    QWidget* box = child("box");
    LayoutItem item(box);
    const LayoutConstraintRef fixed = item.widthAnchor().equalToConstant(50);
    const LayoutConstraintRef conflicting = item.widthAnchor().equalToConstant(80);
    LayoutConstraint::activate({ item.leftAnchor().equalTo(root().leftAnchor()), item.topAnchor().equalTo(root().topAnchor()),
        item.heightAnchor().equalToConstant(10), fixed, conflicting });
    EXPECT_TRUE(fixed->isActive());
    EXPECT_FALSE(conflicting->isActive());
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].category, "Layout");
    EXPECT_EQ(log.entries()[0].type, LogType::Error);
    EXPECT_EQ(log.entries()[0].message,
        "Dropped the layout constraint QWidget#box.width == 80.000000 @1000: "
        "it cannot hold together with the other required constraints");
    layout({ 300, 200 });
    EXPECT_EQ(box->width(), 50);
}

// When an edit causes the conflict, the edited constraint is the one to go, even though the other
// was there unchanged. A width of 70 agrees with "at least 40" and is kept; 20 does not, and
// setConstant itself drops the constraint.
TEST_F(LayoutEngineTest, EditingAConstantBreakingARequiredConstraintDropsIt)
{
    CapturingLogSink log;
    QWidget* box = child("box");
    LayoutItem item(box);
    const LayoutConstraintRef atLeast = item.widthAnchor().greaterThanOrEqualToConstant(40);
    const LayoutConstraintRef exact = item.widthAnchor().equalToConstant(60);
    LayoutConstraint::activate({ item.leftAnchor().equalTo(root().leftAnchor()), item.topAnchor().equalTo(root().topAnchor()),
        item.heightAnchor().equalToConstant(10), atLeast, exact });
    exact->setConstant(70);
    layout({ 300, 200 });
    EXPECT_EQ(box->width(), 70);
    exact->setConstant(20);
    EXPECT_FALSE(exact->isActive());
    EXPECT_TRUE(atLeast->isActive());
    EXPECT_TRUE(log.contains("Dropped the layout constraint QWidget#box.width == 20.000000 @1000: "
                             "its new constant cannot hold together with the other required constraints"));
    layout({ 300, 200 });
    // With the exact width gone only the lower bound is left, so the test checks that bound and no
    // particular width.
    EXPECT_GE(box->width(), 40);
}

// A wrapping label's height cannot be known until its width is solved. Only the sides and the top
// are pinned here, so the height has to come from heightForWidth at the solved width: 120 first,
// then 900, where the text needs fewer lines.
TEST_F(LayoutEngineTest, WrappingLabelHeightFollowsItsSolvedWidth)
{
    QLabel* label = makeLabel(window, QString("word ").repeated(40).trimmed());
    label->setWordWrap(true);
    LayoutItem item(label);
    LayoutConstraint::activate({
        item.leadingAnchor().equalTo(root().leadingAnchor()),
        item.trailingAnchor().equalTo(root().trailingAnchor()),
        item.topAnchor().equalTo(root().topAnchor()),
    });
    layout({ 120, 400 });
    // Kept aside because the next pass overwrites the label's height.
    const int narrowHeight = label->height();
    EXPECT_EQ(narrowHeight, label->heightForWidth(120));
    layout({ 900, 400 });
    EXPECT_EQ(label->height(), label->heightForWidth(900));
    EXPECT_LT(label->height(), narrowHeight);
}

TEST_F(LayoutEngineTest, WindowSizeHintAndMinimumComeFromTheConstraints)
{
    QLabel* label = makeLabel(window, "Copied");
    LayoutItem item(label);
    LayoutConstraint::activate({
        item.topAnchor().equalTo(root().topAnchor(), 5),
        item.leadingAnchor().equalTo(root().leadingAnchor(), 10),
        item.bottomAnchor().equalTo(root().bottomAnchor(), -5),
        item.trailingAnchor().equalTo(root().trailingAnchor(), -10),
    });
    const QSize hint = label->sizeHint();
    // The insets add 10 + 10 across and 5 + 5 down to the label's own hint. No layout pass is
    // needed first, and the window's current size plays no part.
    EXPECT_EQ(window.layout()->sizeHint(), hint + QSize(20, 10));
    // Compression resistance (750) holds against a resize drag (510).
    EXPECT_EQ(window.layout()->minimumSize(), hint + QSize(20, 10));
    // At 400 the label's horizontal resistance is weaker than a resize drag at 510, so its width
    // may shrink to nothing and only the 20 of insets is left. The vertical priority is unchanged,
    // so the height still counts in full.
    setContentCompressionResistancePriority(*label, Qt::Horizontal, 400);
    EXPECT_EQ(window.layout()->minimumSize(), QSize(20, hint.height() + 10));
}

TEST_F(LayoutEngineTest, FramesCanBeComputedWithoutBeingApplied)
{
    QWidget* box = child("box");
    LayoutItem item(box);
    const LayoutConstraintRef inset = item.leadingAnchor().equalTo(root().leadingAnchor(), 10);
    LayoutConstraint::activate({ inset, item.trailingAnchor().equalTo(root().trailingAnchor(), -10),
        item.topAnchor().equalTo(root().topAnchor()), item.heightAnchor().equalToConstant(10) });
    layout({ 300, 200 });
    // Changing a constant moves nothing until the next pass. The computed frame is already at 40
    // with width 300 - 40 - 10 = 250, while the box keeps its old 10 and 280.
    inset->setConstant(40);
    const std::vector<LayoutFrame> frames = static_cast<AnchorLayout*>(window.layout())->framesFor(QRect(0, 0, 300, 200));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].widget, box);
    EXPECT_EQ(frames[0].geometry, QRect(40, 0, 250, 10));
    EXPECT_EQ(box->geometry(), QRect(10, 0, 280, 10));
}

// The guide only takes up space: it starts at 20 and is half of 200 wide, so it ends at 120, where
// the box begins. For a width anchor the 0.5 is a multiplier, while the numbers passed with edge
// anchors are offsets.
TEST_F(LayoutEngineTest, GuideTakesPartWithoutBeingAWidget)
{
    auto* guide = new LayoutGuide(window);
    QWidget* box = child("box");
    LayoutItem item(box);
    LayoutItem space(guide);
    LayoutConstraint::activate({
        space.leadingAnchor().equalTo(root().leadingAnchor(), 20),
        space.widthAnchor().equalTo(root().widthAnchor(), 0.5),
        space.topAnchor().equalTo(root().topAnchor()),
        space.heightAnchor().equalToConstant(1),
        item.leadingAnchor().equalTo(space.trailingAnchor()),
        item.topAnchor().equalTo(root().topAnchor()),
        item.widthAnchor().equalToConstant(10),
        item.heightAnchor().equalToConstant(10),
    });
    layout({ 200, 100 });
    EXPECT_EQ(box->geometry(), QRect(120, 0, 10, 10));
    EXPECT_EQ(guide->frame(), QRectF(20, 0, 100, 1));
}

// Constraints relate widgets across parents, but geometry is relative to the parent. The inner
// centre is at x 30 + 50 = 80 and y 40 + 25 - 17 = 48 in the window, so its corner is at 70, 43,
// which is 40, 3 inside the outer widget.
TEST_F(LayoutEngineTest, ChildOfAConstrainedWidgetIsPlacedInItsParentsCoordinates)
{
    QWidget* outer = child("outer");
    auto* inner = new QWidget(outer);
    setFrameTranslation(*inner, FrameTranslation::Off);
    LayoutItem o(outer);
    LayoutItem i(inner);
    LayoutConstraint::activate({
        o.leftAnchor().equalTo(root().leftAnchor(), 30),
        o.topAnchor().equalTo(root().topAnchor(), 40),
        o.widthAnchor().equalToConstant(100),
        o.heightAnchor().equalToConstant(50),
        i.centerXAnchor().equalTo(o.centerXAnchor()),
        i.centerYAnchor().equalTo(o.centerYAnchor(), -17),
        i.widthAnchor().equalToConstant(20),
        i.heightAnchor().equalToConstant(10),
    });
    layout({ 300, 200 });
    EXPECT_EQ(inner->geometry(), QRect(40, 3, 20, 10));
}

TEST_F(LayoutEngineTest, DestroyedWidgetTakesItsConstraintsAlong)
{
    QWidget* box = child("box");
    QWidget* other = child("other");
    LayoutItem item(box);
    LayoutConstraint::activate({ item.widthAnchor().equalToConstant(10), LayoutItem(other).widthAnchor().equalTo(item.widthAnchor()),
        LayoutItem(other).heightAnchor().equalToConstant(5) });
    LayoutEngine& engine = LayoutEngine::forWidget(window);
    EXPECT_EQ(engine.activeConstraintCount(), 3u);
    // Two of the three constraints mention the box, its own width and the other widget's width
    // tied to it. Both go with it, and only the fixed height stays.
    delete box;
    EXPECT_EQ(engine.activeConstraintCount(), 1u);
    // Nothing is compared afterwards: the pass itself shows that the engine can still solve once
    // the widget is gone.
    layout({ 300, 200 });
}

// Views are often built before they have a window; their constraints follow
// them into the window they end up in.
TEST_F(LayoutEngineTest, ConstraintsMoveWithAViewIntoAnotherWindow)
{
    // Without a parent the panel is its own window, so its constraints start out in an engine
    // whose window is the panel.
    auto* panel = new QWidget;
    AnchorLayout::ensure(*panel);
    auto* box = new QWidget(panel);
    setFrameTranslation(*box, FrameTranslation::Off);
    LayoutItem item(box);
    LayoutItem panelItem(panel);
    LayoutConstraint::activate({ item.leadingAnchor().equalTo(panelItem.leadingAnchor(), 7),
        item.topAnchor().equalTo(panelItem.topAnchor(), 3), item.widthAnchor().equalToConstant(20), item.heightAnchor().equalToConstant(20) });
    EXPECT_EQ(LayoutEngine::forWidget(*panel).window(), panel);

    panel->setParent(&window);
    setFrameTranslation(*panel, FrameTranslation::Off);
    LayoutConstraint::activate({ panelItem.leadingAnchor().equalTo(root().leadingAnchor(), 50),
        panelItem.topAnchor().equalTo(root().topAnchor(), 60), panelItem.widthAnchor().equalToConstant(100),
        panelItem.heightAnchor().equalToConstant(100) });
    // The four constraints made before the move have joined the four added after it in the
    // window's engine.
    EXPECT_EQ(LayoutEngine::forWidget(window).activeConstraintCount(), 8u);
    // Only the outer window's layout is run by hand, yet the box inside the panel is placed too,
    // in the panel's coordinates.
    layout({ 300, 200 });
    EXPECT_EQ(panel->geometry(), QRect(50, 60, 100, 100));
    EXPECT_EQ(box->geometry(), QRect(7, 3, 20, 20));
}

// A new text changes the label's size hint; Qt's layout request reaches the
// anchor layout, which solves again.
TEST_F(LayoutEngineTest, ChangedSizeHintLaysOutAgain)
{
    QLabel* label = makeLabel(window, "Copied");
    LayoutItem item(label);
    LayoutConstraint::activate({ item.leadingAnchor().equalTo(root().leadingAnchor(), 4), item.topAnchor().equalTo(root().topAnchor(), 4) });
    // Qt passes on a changed size hint only for widgets that are not hidden, so the label has to
    // be shown for the new text to cause a layout request.
    window.show();
    // A null receiver delivers the pending layout requests of all objects, at once and without
    // running an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(label->geometry(), QRect(QPoint(4, 4), label->sizeHint()));
    label->setText("Copied to the clipboard history");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(label->geometry(), QRect(QPoint(4, 4), label->sizeHint()));
    EXPECT_GT(label->width(), 100);
}

// Of two wishes that cannot both hold, the higher priority wins: 90 at 400 beats 40 at 300 until
// the latter is raised to 500. The loser stays active, so it takes over as soon as the winner is
// switched off, and a reactivated constraint comes back with its raised priority.
TEST_F(LayoutEngineTest, PriorityAndActivationChangeOnALiveConstraint)
{
    QWidget* box = child("box");
    LayoutItem item(box);
    const LayoutConstraintRef narrow = withPriority(item.widthAnchor().equalToConstant(40), 300);
    const LayoutConstraintRef wide = withPriority(item.widthAnchor().equalToConstant(90), 400);
    LayoutConstraint::activate({ item.leftAnchor().equalTo(root().leftAnchor()), item.topAnchor().equalTo(root().topAnchor()),
        item.heightAnchor().equalToConstant(10), narrow, wide });
    layout({ 300, 200 });
    EXPECT_EQ(box->width(), 90);
    narrow->setPriority(500);
    EXPECT_TRUE(narrow->isActive());
    layout({ 300, 200 });
    EXPECT_EQ(box->width(), 40);
    narrow->setActive(false);
    layout({ 300, 200 });
    EXPECT_EQ(box->width(), 90);
    narrow->setActive(true);
    layout({ 300, 200 });
    EXPECT_EQ(box->width(), 40);
}

TEST_F(LayoutEngineTest, ViewMovedToAnotherWindowTakesItsOwnConstraints)
{
    // Owns the card once it is reparented below, so the card is destroyed with this window when
    // the test ends.
    QWidget other;
    AnchorLayout::ensure(other);
    auto* card = child("card");
    auto* badge = new QWidget(card);
    setFrameTranslation(*badge, FrameTranslation::Off);
    LayoutItem cardItem(card);
    LayoutItem badgeItem(badge);
    LayoutConstraint::activate({ cardItem.leftAnchor().equalTo(root().leftAnchor(), 5), cardItem.topAnchor().equalTo(root().topAnchor()),
        badgeItem.leftAnchor().equalTo(cardItem.leftAnchor(), 3), badgeItem.topAnchor().equalTo(cardItem.topAnchor(), 2),
        badgeItem.widthAnchor().equalToConstant(8), badgeItem.heightAnchor().equalToConstant(8) });
    ASSERT_EQ(LayoutEngine::forWidget(window).activeConstraintCount(), 6u);

    // Created just before the move, so the two entries counted later come from the move itself,
    // one for each constraint left behind.
    CapturingLogSink log;
    card->setParent(&other);
    // The two that tie the card to the old window cannot follow it.
    EXPECT_EQ(LayoutEngine::forWidget(window).activeConstraintCount(), 0u);
    EXPECT_EQ(LayoutEngine::forWidget(other).activeConstraintCount(), 4u);
    EXPECT_EQ(log.entries().size(), 2u);
    // Ties the card to its new window in place of the dropped pair. The card has no width or
    // height constraint, so only its position is checked.
    LayoutConstraint::activate({ cardItem.leftAnchor().equalTo(LayoutItem(&other).leftAnchor(), 20),
        cardItem.topAnchor().equalTo(LayoutItem(&other).topAnchor(), 30) });
    other.resize(100, 100);
    // The fixture's layout helper handles only its own window, so this one is resized and solved
    // by hand.
    static_cast<AnchorLayout*>(other.layout())->layoutNow();
    EXPECT_EQ(card->pos(), QPoint(20, 30));
    EXPECT_EQ(badge->geometry(), QRect(3, 2, 8, 8));
}

TEST_F(LayoutEngineTest, EngineIsReachedOnlyFromTheMainThread)
{
    // The "threadsafe" style starts the test program afresh for the dying child instead of
    // carrying on from a plain fork, which is unreliable once threads are involved. The abort
    // happens in that child, so this process lives on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([&] { LayoutEngine::forWidget(window); }).join(), "forWidget.* must be called on the main thread");
}

// A cell placed by frame keeps its inner constraints in an engine of its own:
// moving it between parents and windows carries nothing over, a constraint
// tying it to its surroundings is refused, and its contents are laid out in
// its own coordinates wherever it stands.
TEST_F(LayoutEngineTest, LayoutRootKeepsItsConstraintsWhereverItGoes)
{
    auto* cell = new QWidget;
    LayoutEngine::setLayoutRoot(*cell);
    AnchorLayout::ensure(*cell);
    auto* badge = new QWidget(cell);
    setFrameTranslation(*badge, FrameTranslation::Off);
    LayoutItem cellItem(cell);
    LayoutItem badgeItem(badge);
    LayoutConstraint::activate({ badgeItem.trailingAnchor().equalTo(cellItem.trailingAnchor(), -4),
        badgeItem.topAnchor().equalTo(cellItem.topAnchor(), 3), badgeItem.widthAnchor().equalToConstant(8),
        badgeItem.heightAnchor().equalToConstant(8) });
    // Kept as a reference so that later checks can compare addresses and prove it is the same
    // engine, not a new one holding equal constraints.
    LayoutEngine& own = LayoutEngine::forWidget(*badge);
    EXPECT_EQ(own.window(), cell);

    QWidget* strip = child("strip");
    cell->setParent(strip);
    cell->setGeometry(40, 10, 60, 30);
    EXPECT_EQ(&LayoutEngine::layoutRoot(*badge), cell);
    EXPECT_EQ(&LayoutEngine::forWidget(*badge), &own);
    EXPECT_EQ(own.activeConstraintCount(), 4u);
    EXPECT_EQ(LayoutEngine::forWidget(window).activeConstraintCount(), 0u);
    // Collecting layouts stops at a nested layout root: the cell reports its own layout, and the
    // window's list leaves the cell's out although the cell now stands inside it.
    EXPECT_EQ(AnchorLayout::layoutsIn(*cell), std::vector<AnchorLayout*> { static_cast<AnchorLayout*>(cell->layout()) });
    EXPECT_EQ(AnchorLayout::layoutsIn(window), std::vector<AnchorLayout*> { static_cast<AnchorLayout*>(window.layout()) });

    CapturingLogSink log;
    // Would tie the cell to the window around it. It is refused with one log entry, and the cell's
    // own four constraints stay as they were.
    LayoutConstraint::activate({ cellItem.leftAnchor().equalTo(root().leftAnchor(), 5) });
    EXPECT_EQ(own.activeConstraintCount(), 4u);
    EXPECT_EQ(log.entries().size(), 1u);

    window.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(cell->geometry(), QRect(40, 10, 60, 30));
    // The badge ends 4 before the cell's right edge: 60 - 4 - 8 = 48. The cell's offset of 40, 10
    // in the strip does not enter into it.
    EXPECT_EQ(badge->geometry(), QRect(48, 3, 8, 8));

    QWidget other;
    cell->setParent(&other);
    // The new width is the only thing that moves the badge, to 100 - 4 - 8 = 88. This window has
    // no anchor layout of its own, so the cell's layout does the work alone.
    cell->resize(100, 30);
    other.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(&LayoutEngine::forWidget(*badge), &own);
    EXPECT_EQ(badge->geometry(), QRect(88, 3, 8, 8));
}

// Qt invalidates a layout as it activates it; passing that on to the other
// layouts of the window must not make them ask for a pass in turn, or an idle
// window would lay out forever.
TEST_F(LayoutEngineTest, IdleWindowWithSeveralLayoutsSettles)
{
    // With these two the window holds three anchor layouts, enough for one layout's invalidation
    // to reach the others.
    QWidget* first = child("first");
    QWidget* second = child("second");
    AnchorLayout::ensure(*first);
    AnchorLayout::ensure(*second);
    LayoutConstraint::activate({ LayoutItem(first).leftAnchor().equalTo(root().leftAnchor()),
        LayoutItem(first).topAnchor().equalTo(root().topAnchor()), LayoutItem(first).widthAnchor().equalToConstant(50),
        LayoutItem(first).heightAnchor().equalToConstant(50), LayoutItem(second).leftAnchor().equalTo(root().leftAnchor(), 60),
        LayoutItem(second).topAnchor().equalTo(root().topAnchor()), LayoutItem(second).widthAnchor().equalToConstant(50),
        LayoutItem(second).heightAnchor().equalToConstant(50) });
    window.show();

    struct Counter : QObject {
        int requests = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Adds one for a layout request to whichever object it is sent, since the filter sits
            // on the application. Returning false lets the event carry on, so counting does not
            // disturb the layout.
            requests += event->type() == QEvent::LayoutRequest;
            return false;
        }
    } counter;
    qApp->installEventFilter(&counter);
    // Lets the requests caused by showing the window run out. How many there are does not matter:
    // the count is noted, and twenty more turns must not raise it.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    const int settled = counter.requests;
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    qApp->removeEventFilter(&counter);
    EXPECT_EQ(counter.requests, settled);
    EXPECT_EQ(second->geometry(), QRect(60, 0, 50, 50));
}
