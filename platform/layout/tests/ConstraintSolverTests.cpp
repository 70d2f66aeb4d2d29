/*
 * Exercises the constraint solver through its public calls: adding, removing and editing
 * constraints, then reading variable values. A constraint is an expression compared with zero, so
 * x = 10 is written as x - 10 with Equal. The first tests use small systems with answers worked
 * out by hand, covering required constraints, priority levels, refusal and removal. The last one
 * compares a solver edited step by step with one built afresh from the same random system.
 */
#include <Platform/ConstraintSolver.h>

#include <gtest/gtest.h>

#include <random>

using namespace Platform;

namespace {

// Builds a - b - constant, so with Equal it says a = b + constant, and with GreaterThanOrEqual
// that a is at least constant above b.
LinearExpression difference(SolverVariable a, SolverVariable b, double constant)
{
    return LinearExpression(a) - LinearExpression(b) - LinearExpression(constant);
}

} // namespace

TEST(ConstraintSolverTest, RequiredConstraintsHoldExactly)
{
    ConstraintSolver solver;
    const SolverVariable left = solver.makeVariable();
    const SolverVariable width = solver.makeVariable();
    const SolverVariable right = solver.makeVariable();
    ASSERT_TRUE(solver.addConstraint(LinearExpression(left) - 10.0, LayoutRelation::Equal, kLayoutPriorityRequired));
    ASSERT_TRUE(solver.addConstraint(LinearExpression(right) - left - width, LayoutRelation::Equal, kLayoutPriorityRequired));
    ASSERT_TRUE(solver.addConstraint(LinearExpression(width) - 80.0, LayoutRelation::GreaterThanOrEqual, kLayoutPriorityRequired));
    // The weaker wish pulls width down to 40, but the required minimum stops it at 80, which puts
    // right at 10 + 80 = 90.
    ASSERT_TRUE(solver.addConstraint(LinearExpression(width) - 40.0, LayoutRelation::Equal, kLayoutPriorityDefaultLow));
    EXPECT_DOUBLE_EQ(solver.value(left), 10.0);
    EXPECT_DOUBLE_EQ(solver.value(width), 80.0);
    EXPECT_DOUBLE_EQ(solver.value(right), 90.0);
}

// Five hundred wishes at one level weigh less than one wish a level higher.
TEST(ConstraintSolverTest, PriorityLevelsAreStrict)
{
    ConstraintSolver solver;
    const SolverVariable x = solver.makeVariable();
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(solver.addConstraint(LinearExpression(x), LayoutRelation::Equal, 250));
    // The lower wishes all ask for 0. The result must be exactly 100, not a weighted compromise
    // between the two.
    ASSERT_TRUE(solver.addConstraint(LinearExpression(x) - 100.0, LayoutRelation::Equal, 251));
    EXPECT_DOUBLE_EQ(solver.value(x), 100.0);
}

TEST(ConstraintSolverTest, ConflictingRequiredConstraintIsRefusedAndLeavesTheSystemAsItWas)
{
    ConstraintSolver solver;
    const SolverVariable x = solver.makeVariable();
    ASSERT_TRUE(solver.addConstraint(LinearExpression(x) - 10.0, LayoutRelation::GreaterThanOrEqual, kLayoutPriorityRequired));
    // x can't be at least 10 and at most 5, so the call returns an empty result and the constraint
    // count stays at 1.
    EXPECT_FALSE(solver.addConstraint(LinearExpression(x) - 5.0, LayoutRelation::LessThanOrEqual, kLayoutPriorityRequired));
    EXPECT_FALSE(solver.addConstraint(LinearExpression(x) - 3.0, LayoutRelation::Equal, kLayoutPriorityRequired));
    EXPECT_EQ(solver.constraintCount(), 1u);
    EXPECT_DOUBLE_EQ(solver.value(x), 10.0);
    // Shows that the refused constraints left nothing behind: x can still move above its floor of
    // 10, which either of them would have prevented.
    ASSERT_TRUE(solver.addConstraint(LinearExpression(x) - 30.0, LayoutRelation::Equal, 500));
    EXPECT_DOUBLE_EQ(solver.value(x), 30.0);
}

TEST(ConstraintSolverTest, RemovingAConstraintReleasesItsVariables)
{
    ConstraintSolver solver;
    const SolverVariable x = solver.makeVariable();
    ASSERT_TRUE(solver.addConstraint(LinearExpression(x) - 20.0, LayoutRelation::Equal, 100));
    // The wish for 20 stays in the system, outranked while this pin is active, and decides x again
    // once the pin is removed.
    const auto pin = solver.addConstraint(LinearExpression(x) - 70.0, LayoutRelation::Equal, kLayoutPriorityRequired);
    ASSERT_TRUE(pin);
    EXPECT_DOUBLE_EQ(solver.value(x), 70.0);
    solver.removeConstraint(*pin);
    EXPECT_FALSE(solver.hasConstraint(*pin));
    EXPECT_DOUBLE_EQ(solver.value(x), 20.0);
}

TEST(ConstraintSolverTest, EditingAConstantMovesTheSolution)
{
    ConstraintSolver solver;
    const SolverVariable x = solver.makeVariable();
    const SolverVariable y = solver.makeVariable();
    ASSERT_TRUE(solver.addConstraint(difference(y, x, 0.0) - 8.0, LayoutRelation::Equal, kLayoutPriorityRequired));
    ASSERT_TRUE(solver.addConstraint(LinearExpression(y) - 100.0, LayoutRelation::LessThanOrEqual, kLayoutPriorityRequired));
    const auto edit = solver.addConstraint(LinearExpression(x), LayoutRelation::Equal, 999);
    ASSERT_TRUE(edit);
    for (double target : { 10.0, 50.0, 200.0, -5.0 }) {
        // setConstant replaces the expression's constant, not the target: x - 50 = 0 needs -50,
        // hence the minus sign.
        ASSERT_TRUE(solver.setConstant(*edit, -target));
        // y = x + 8 and y at most 100 limit x to 92. The target 200 therefore gives 92, and the
        // next target, -5, is reached in full, so the limit leaves no trace.
        EXPECT_DOUBLE_EQ(solver.value(x), std::min(target, 92.0)) << target;
        EXPECT_DOUBLE_EQ(solver.value(y) - solver.value(x), 8.0);
    }
}

TEST(ConstraintSolverTest, EditThatBreaksARequiredConstraintDropsIt)
{
    ConstraintSolver solver;
    const SolverVariable x = solver.makeVariable();
    ASSERT_TRUE(solver.addConstraint(LinearExpression(x) - 10.0, LayoutRelation::GreaterThanOrEqual, kLayoutPriorityRequired));
    const auto ceiling = solver.addConstraint(LinearExpression(x) - 40.0, LayoutRelation::LessThanOrEqual, kLayoutPriorityRequired);
    const auto pin = solver.addConstraint(LinearExpression(x) - 30.0, LayoutRelation::Equal, kLayoutPriorityRequired);
    ASSERT_TRUE(ceiling && pin);
    // Lowers the ceiling from 40 to 35, which still admits the pin at 30, so the edit succeeds and
    // x stays put.
    ASSERT_TRUE(solver.setConstant(*ceiling, -35.0));
    EXPECT_DOUBLE_EQ(solver.value(x), 30.0);
    // Moving the pin to 5 breaks the floor of 10. The edit returns false and the pin is removed,
    // not put back at 30, so its id is no longer valid.
    EXPECT_FALSE(solver.setConstant(*pin, -5.0));
    EXPECT_FALSE(solver.hasConstraint(*pin));
    EXPECT_TRUE(solver.hasConstraint(*ceiling));
    // With the pin gone nothing asks for a particular value, so the test checks just the remaining
    // bounds.
    EXPECT_GE(solver.value(x), 10.0);
    EXPECT_LE(solver.value(x), 35.0);
}

namespace {

// One constraint as handed to addConstraint. The test below also edits the constant kept here, so
// that a second solver can be built from the current state.
struct RandomConstraint {
    LinearExpression expression;
    LayoutRelation relation;
    LayoutPriority priority;
};

// Systems whose optimum is unique, so that any two correct solvers agree:
// every variable has a wish of its own at a level nothing else uses, and the
// required constraints are differences along a chain order, which always hold.
std::vector<RandomConstraint> makeRandomSystem(std::mt19937& random, const std::vector<SolverVariable>& variables)
{
    std::uniform_real_distribution<double> constant(-200.0, 200.0);
    std::uniform_int_distribution<std::size_t> pick(0, variables.size() - 1);
    std::uniform_int_distribution<int> kind(0, 5);
    const LayoutPriority softLevels[] = { 300, 500, 750, 999 };
    const double coefficients[] = { 1.0, -1.0, 2.0, 0.5 };
    std::vector<RandomConstraint> system;
    // Variable i gets level 1 + i. Ten variables use levels 1 to 10, well below the lowest soft
    // level of 300, so these wishes settle what the stronger constraints leave open.
    for (std::size_t i = 0; i < variables.size(); ++i)
        system.push_back({ LinearExpression(variables[i]) - constant(random), LayoutRelation::Equal, LayoutPriority(1 + int(i)) });
    for (int n = 0; n < 40; ++n) {
        std::size_t a = pick(random);
        std::size_t b = pick(random);
        // A pair needs two different variables. Skipped draws aren't repeated, so a system has at
        // most 40 constraints besides the wishes.
        if (a == b)
            continue;
        const int k = kind(random);
        if (k < 2) {
            // Ordering the pair makes each required constraint bound a lower index from below by a
            // higher one. No cycle can form, so values chosen from the last variable back to the
            // first can satisfy them whatever the constants are.
            if (a > b)
                std::swap(a, b);
            system.push_back({ difference(variables[a], variables[b], constant(random) / 4.0), LayoutRelation::GreaterThanOrEqual, kLayoutPriorityRequired });
        } else {
            // Kinds 0 and 1 became required differences above; of the other four, 2 is Equal, 3 is
            // LessThanOrEqual, and 4 and 5 are GreaterThanOrEqual.
            const LayoutRelation relation = k == 2 ? LayoutRelation::Equal : (k == 3 ? LayoutRelation::LessThanOrEqual : LayoutRelation::GreaterThanOrEqual);
            LinearExpression expression = LinearExpression(variables[a]) * coefficients[random() % 4]
                + LinearExpression(variables[b]) * coefficients[random() % 4] - constant(random);
            system.push_back({ expression, relation, softLevels[random() % 4] });
        }
    }
    return system;
}

} // namespace

// Edits applied one by one to a live tableau end where a fresh solve of the
// edited system ends.
TEST(ConstraintSolverTest, IncrementalEditsMatchAFreshSolve)
{
    // The fixed seed repeats the same sequence on each run, so the round and edit numbers in a
    // failure message lead back to the same system.
    std::mt19937 random(20261217);
    for (int round = 0; round < 25; ++round) {
        ConstraintSolver live;
        std::vector<SolverVariable> variables;
        for (int i = 0; i < 10; ++i)
            variables.push_back(live.makeVariable());
        std::vector<RandomConstraint> system = makeRandomSystem(random, variables);
        std::vector<SolverConstraintId> ids;
        for (const RandomConstraint& constraint : system) {
            const auto id = live.addConstraint(constraint.expression, constraint.relation, constraint.priority);
            // Soft constraints may contradict each other and must still be accepted; the required
            // ones can always be met together.
            ASSERT_TRUE(id) << "round " << round;
            ids.push_back(*id);
        }
        std::uniform_int_distribution<std::size_t> pick(0, system.size() - 1);
        std::uniform_real_distribution<double> constant(-200.0, 200.0);
        for (int edit = 0; edit < 30; ++edit) {
            const std::size_t index = pick(random);
            // Required differences keep the smaller range they were generated with, -50 to 50.
            const double value = system[index].priority == kLayoutPriorityRequired ? constant(random) / 4.0 : constant(random);
            // The stored system has to change together with the live solver, since the fresh one
            // is built from it.
            system[index].expression.constant = value;
            ASSERT_TRUE(live.setConstant(ids[index], value));

            ConstraintSolver fresh;
            // The expressions hold variables made by the live solver. Creating the same number in
            // the same order lets the fresh solver take them as its own.
            for (std::size_t i = 0; i < variables.size(); ++i)
                fresh.makeVariable();
            for (const RandomConstraint& constraint : system)
                ASSERT_TRUE(fresh.addConstraint(constraint.expression, constraint.relation, constraint.priority));
            // Compared with a tolerance, because the two solvers reach the answer through
            // different steps and round differently.
            for (SolverVariable variable : variables)
                ASSERT_NEAR(live.value(variable), fresh.value(variable), 1e-6) << "round " << round << " edit " << edit;
        }
    }
}
