#pragma once

#include <Platform/LayoutPriority.h>
#include <Platform/LinearExpression.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace Platform {

struct SolverConstraintId {
    std::uint32_t id { 0 };

    bool operator==(const SolverConstraintId&) const = default;
};

// An incremental simplex solver for linear equalities and inequalities with
// strict priority levels (the Cassowary algorithm): constraints below 1000 are
// each given error variables whose weights compare level by level, so a lower
// level never outweighs a higher one. Values are kept current after every
// call; there is no separate solve step.
//
// Main-thread use is the caller's business (the layout engine is main-only);
// the solver itself is a plain single-threaded object that owns all its state.
// Failure means a required constraint cannot hold: the call says so and the
// system stays as it was without that constraint.
class ConstraintSolver {
public:
    ConstraintSolver();
    ~ConstraintSolver();
    ConstraintSolver(const ConstraintSolver&) = delete;
    ConstraintSolver& operator=(const ConstraintSolver&) = delete;

    SolverVariable makeVariable();

    // Adds `expression relation 0`. Empty when the constraint is required and
    // cannot hold together with the required constraints already added.
    [[nodiscard]] std::optional<SolverConstraintId> addConstraint(
        const LinearExpression& expression, LayoutRelation relation, LayoutPriority priority);
    void removeConstraint(SolverConstraintId constraint);
    bool hasConstraint(SolverConstraintId constraint) const;

    // Replaces the constant of a constraint's expression and re-solves from
    // the current tableau (a dual simplex pass), which is what makes editing
    // cheap. False when the constraint is required and can no longer hold: it
    // is then removed.
    [[nodiscard]] bool setConstant(SolverConstraintId constraint, double constant);

    double value(SolverVariable variable) const;
    std::size_t constraintCount() const;
    // Grows with every change that may move a value: a constraint added or
    // removed, a constant changed. Equal revisions mean equal values.
    std::uint64_t revision() const;

private:
    class Tableau;
    std::unique_ptr<Tableau> m_tableau;
};

} // namespace Platform
