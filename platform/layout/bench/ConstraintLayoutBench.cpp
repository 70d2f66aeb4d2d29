/*
 * Times the constraint solver on its own and then the whole widget layout built over it. The
 * solver cases write their constraints as expressions compared with zero, through small helpers
 * that abort when a constraint is refused. The card and the chain are each timed twice: once with
 * the system built inside the timed loop, and once with it built beforehand so that only a change
 * of constant is measured. The last case drives a similar card made of Qt widgets through resize
 * and layout, which adds size hints, text wrapping and frame placement to the cost.
 */
#include <Platform/AnchorLayout.h>
#include <Platform/ConstraintSolver.h>
#include <Platform/LayoutConstraint.h>
#include <Platform/WidgetLayoutOptions.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Platform;

namespace {

struct Frame {
    SolverVariable left, top, width, height;
};

// Braced initialisers run left to right, so the variables are created in the order of the fields.
// They belong to the solver passed in and mean nothing to another one.
Frame makeFrame(ConstraintSolver& solver)
{
    return { solver.makeVariable(), solver.makeVariable(), solver.makeVariable(), solver.makeVariable() };
}

// The relation compares the whole expression with zero, so callers move every term to the left: an
// edge 8 inside another is written as inner - outer + 8 = 0.
void require(ConstraintSolver& solver, const LinearExpression& expression, LayoutRelation relation = LayoutRelation::Equal,
    LayoutPriority priority = kLayoutPriorityRequired)
{
    // Only a required constraint can be refused. Stopping here keeps a benchmark from timing a
    // smaller system than the one it describes.
    if (!solver.addConstraint(expression, relation, priority))
        std::abort();
}

// Two opposed inequalities, both satisfied only when the size equals the hint. The weaker one
// resists growing and the stronger one resists shrinking, so a size gives way upwards more readily
// than downwards.
void intrinsic(ConstraintSolver& solver, SolverVariable size, double hint)
{
    require(solver, LinearExpression(size) - hint, LayoutRelation::LessThanOrEqual, kLayoutPriorityDefaultLow);
    require(solver, LinearExpression(size) - hint, LayoutRelation::GreaterThanOrEqual, kLayoutPriorityDefaultHigh);
}

// Edges are sums of two variables here, so they add no variable or constraint to the solver.
LinearExpression right(const Frame& frame) { return LinearExpression(frame.left) + frame.width; }
LinearExpression bottom(const Frame& frame) { return LinearExpression(frame.top) + frame.height; }

// A card as the main panel shows one: a header with an icon, a title and a
// time, a body filling the middle, a footer with a count; about forty
// constraints. Returns the edit that holds the card's width.
SolverConstraintId buildCard(ConstraintSolver& solver)
{
    const Frame card = makeFrame(solver);
    const Frame header = makeFrame(solver);
    const Frame icon = makeFrame(solver);
    const Frame title = makeFrame(solver);
    const Frame time = makeFrame(solver);
    const Frame body = makeFrame(solver);
    const Frame footer = makeFrame(solver);
    require(solver, LinearExpression(card.left));
    require(solver, LinearExpression(card.top));
    // Kept just below required so that a later edit can neither fail nor cause the constraint to
    // be removed, which leaves the returned id valid.
    const auto width = solver.addConstraint(LinearExpression(card.width) - 240.0, LayoutRelation::Equal, 999);
    require(solver, LinearExpression(card.height) - 240.0, LayoutRelation::Equal, 999);
    // Header pinned to the top edges, 44 high.
    require(solver, LinearExpression(header.left) - card.left);
    require(solver, right(header) - right(card));
    require(solver, LinearExpression(header.top) - card.top);
    require(solver, LinearExpression(header.height) - 44.0);
    // Icon: 28 square, 8 in, centred vertically in the header.
    require(solver, LinearExpression(icon.left) - header.left - 8.0);
    require(solver, LinearExpression(icon.width) - 28.0);
    require(solver, LinearExpression(icon.height) - icon.width);
    // Equates the two centres: with heights of 28 and 44, icon.top + 14 = header.top + 22, which
    // puts the icon 8 below the header's top.
    require(solver, LinearExpression(icon.top) + LinearExpression(icon.height) * 0.5 - header.top - LinearExpression(header.height) * 0.5);
    // Title after the icon, time at the trailing edge, at least 6 apart.
    require(solver, LinearExpression(title.left) - right(icon) - 8.0);
    // At a card width of 240 the title starts at 44 and the time ends at 232, leaving 188 for
    // hints of 150 and 40 plus the gap of 6. That is 8 short, so the hints cannot all be met; at
    // 320 they fit.
    require(solver, LinearExpression(time.left) - right(title) - 6.0, LayoutRelation::GreaterThanOrEqual);
    require(solver, right(time) - right(header) + 8.0);
    require(solver, LinearExpression(title.top) - header.top - 6.0);
    require(solver, LinearExpression(time.top) - title.top);
    intrinsic(solver, title.width, 150);
    intrinsic(solver, title.height, 16);
    intrinsic(solver, time.width, 40);
    intrinsic(solver, time.height, 14);
    // Body fills the middle with insets, at most 160 high.
    require(solver, LinearExpression(body.left) - card.left - 10.0);
    require(solver, right(body) - right(card) + 10.0);
    require(solver, LinearExpression(body.top) - bottom(header) - 4.0);
    // This required limit overrides the height hint of 300 set below. The body starts at 48, so it
    // ends at 208 or higher up.
    require(solver, LinearExpression(body.height) - 160.0, LayoutRelation::LessThanOrEqual);
    require(solver, LinearExpression(footer.top) - bottom(body) - 4.0, LayoutRelation::GreaterThanOrEqual);
    intrinsic(solver, body.width, 400);
    intrinsic(solver, body.height, 300);
    // Footer along the bottom.
    require(solver, LinearExpression(footer.left) - card.left - 10.0);
    require(solver, right(footer) - right(card) + 10.0, LayoutRelation::LessThanOrEqual);
    require(solver, bottom(footer) - bottom(card) + 6.0);
    intrinsic(solver, footer.width, 60);
    intrinsic(solver, footer.height, 14);
    // The optional holds an id because a constraint below required is not refused.
    return *width;
}

} // namespace

// The solver is created and destroyed inside the loop, so its setup and teardown count towards the
// time.
static void BM_ConstraintSolveCard(benchmark::State& state)
{
    for (auto _ : state) {
        ConstraintSolver solver;
        benchmark::DoNotOptimize(buildCard(solver));
    }
}
BENCHMARK(BM_ConstraintSolveCard)->Unit(benchmark::kMicrosecond);

static void BM_ConstraintEditResolve(benchmark::State& state)
{
    ConstraintSolver solver;
    const SolverConstraintId width = buildCard(solver);
    double value = 240.0;
    for (auto _ : state) {
        // Switching between two widths gives each iteration a real change to solve; the first one
        // goes to 320.
        value = value == 240.0 ? 320.0 : 240.0;
        // The constant replaced is that of the expression width - 240, hence the minus sign.
        benchmark::DoNotOptimize(solver.setConstant(width, -value));
    }
}
BENCHMARK(BM_ConstraintEditResolve)->Unit(benchmark::kMicrosecond);

// A chain of n boxes, each after the previous with a gap, each wanting its
// own width: about 4n constraints, then one edit of the first gap.
static void BM_ConstraintSolveChain(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        ConstraintSolver solver;
        SolverVariable previousRight = solver.makeVariable();
        require(solver, LinearExpression(previousRight));
        std::optional<SolverConstraintId> firstGap;
        for (int i = 0; i < count; ++i) {
            const SolverVariable left = solver.makeVariable();
            const SolverVariable width = solver.makeVariable();
            // As an inequality the gap can stretch, so it sets a minimum distance and not a
            // position.
            const auto gap = solver.addConstraint(LinearExpression(left) - previousRight - 4.0, LayoutRelation::GreaterThanOrEqual, kLayoutPriorityRequired);
            if (!firstGap)
                firstGap = gap;
            // Hints cycle through 20 to 26, so neighbouring boxes differ.
            intrinsic(solver, width, 20 + i % 7);
            const SolverVariable rightEdge = solver.makeVariable();
            require(solver, LinearExpression(rightEdge) - left - width);
            previousRight = rightEdge;
        }
        // Deliberately too tight: 50 boxes at their hints with gaps of 4 need 1347, while the
        // limit is 500. The solver has to weigh this limit against the width hints.
        require(solver, LinearExpression(previousRight) - 10.0 * count, LayoutRelation::LessThanOrEqual, 500);
        // Raises the first minimum gap from 4 to 8. This edit is timed together with the build.
        benchmark::DoNotOptimize(solver.setConstant(*firstGap, -8.0));
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_ConstraintSolveChain)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

// Gaps are equalities and nothing limits the end of the chain, so the widths keep their hints and
// an edit of the first gap shifts every box by the same 8.
static void BM_ConstraintEditChain(benchmark::State& state)
{
    const int count = int(state.range(0));
    ConstraintSolver solver;
    SolverVariable previousRight = solver.makeVariable();
    require(solver, LinearExpression(previousRight));
    std::optional<SolverConstraintId> firstGap;
    for (int i = 0; i < count; ++i) {
        const SolverVariable left = solver.makeVariable();
        const SolverVariable width = solver.makeVariable();
        const auto gap = solver.addConstraint(LinearExpression(left) - previousRight - 4.0, LayoutRelation::Equal, kLayoutPriorityRequired);
        if (!firstGap)
            firstGap = gap;
        intrinsic(solver, width, 20 + i % 7);
        const SolverVariable rightEdge = solver.makeVariable();
        require(solver, LinearExpression(rightEdge) - left - width);
        previousRight = rightEdge;
    }
    double gap = 4.0;
    for (auto _ : state) {
        gap = gap == 4.0 ? 12.0 : 4.0;
        benchmark::DoNotOptimize(solver.setConstant(*firstGap, -gap));
    }
}
BENCHMARK(BM_ConstraintEditChain)->Arg(100)->Unit(benchmark::kMicrosecond);

// A window holding a card of real widgets, resized back and forth.
static void BM_ConstraintLayoutPass(benchmark::State& state)
{
    // The cast also gives null for an application object that is not a QApplication, which widgets
    // require.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        state.SkipWithError("needs a QApplication");
        return;
    }
    QWidget window;
    auto* layout = AnchorLayout::ensure(window);
    // The parent is set first so that the item belongs to this window's engine before any
    // constraint names it. With translation off, the frame comes from constraints and not from the
    // widget's Qt geometry. The window owns the widget from here on.
    auto add = [&](QWidget* widget) {
        widget->setParent(&window);
        setFrameTranslation(*widget, FrameTranslation::Off);
        return LayoutItem(widget);
    };
    const LayoutItem root(&window);
    const LayoutItem header = add(new QWidget);
    const LayoutItem icon = add(new QWidget);
    const LayoutItem title = add(new QLabel("Title of the card"));
    const LayoutItem time = add(new QLabel("12:30"));
    auto* bodyLabel = new QLabel(QString("Body text that wraps over a few lines ").repeated(4));
    // Makes the label's height depend on its solved width, so the engine has wrapped heights to
    // follow.
    bodyLabel->setWordWrap(true);
    const LayoutItem body = add(bodyLabel);
    const LayoutItem footer = add(new QLabel("3 lines"));
    // One batch, so the window is not solved once per constraint. The engine keeps the active
    // constraints alive after this temporary list is gone. Negative constants move an edge inwards
    // from the trailing or bottom side.
    LayoutConstraint::activate({
        header.leadingAnchor().equalTo(root.leadingAnchor()), header.trailingAnchor().equalTo(root.trailingAnchor()),
        header.topAnchor().equalTo(root.topAnchor()), header.heightAnchor().equalToConstant(44),
        icon.leadingAnchor().equalTo(header.leadingAnchor(), 8), icon.widthAnchor().equalToConstant(28),
        icon.heightAnchor().equalTo(icon.widthAnchor()), icon.centerYAnchor().equalTo(header.centerYAnchor()),
        title.leadingAnchor().equalTo(icon.trailingAnchor(), 8), time.leadingAnchor().greaterThanOrEqualTo(title.trailingAnchor(), 6),
        time.trailingAnchor().equalTo(header.trailingAnchor(), -8), title.topAnchor().equalTo(header.topAnchor(), 6),
        time.topAnchor().equalTo(title.topAnchor()),
        body.leadingAnchor().equalTo(root.leadingAnchor(), 10), body.trailingAnchor().equalTo(root.trailingAnchor(), -10),
        body.topAnchor().equalTo(header.bottomAnchor(), 4), body.heightAnchor().lessThanOrEqualToConstant(160),
        footer.topAnchor().greaterThanOrEqualTo(body.bottomAnchor(), 4),
        footer.leadingAnchor().equalTo(root.leadingAnchor(), 10), footer.trailingAnchor().lessThanOrEqualTo(root.trailingAnchor(), -10),
        footer.bottomAnchor().equalTo(root.bottomAnchor(), -6),
    });
    int width = 240;
    for (auto _ : state) {
        width = width == 240 ? 300 : 240;
        window.resize(width, 240);
        // Solves and applies the frames at once, so the pass is timed without an event loop or a
        // shown window.
        layout->layoutNow();
    }
}
BENCHMARK(BM_ConstraintLayoutPass)->Unit(benchmark::kMicrosecond);
