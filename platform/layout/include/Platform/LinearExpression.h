/*
 * Holds the linear expressions that constraints are written in. A number or a single variable
 * converts to an expression by itself, so x * 2.0 - 100.0 gives terms and a constant, which a
 * relation then compares with zero.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace Platform {

// A solver variable: an index into the solver that made it.
struct SolverVariable {
    std::uint32_t id { 0 };

    bool operator==(const SolverVariable&) const = default;
};

struct LinearTerm {
    SolverVariable variable;
    double coefficient { 1.0 };

    bool operator==(const LinearTerm&) const = default;
};

// constant + Σ coefficient · variable. A plain value type.
struct LinearExpression {
    // Compared in order, so the same terms in another order make an unequal expression.
    std::vector<LinearTerm> terms;
    double constant { 0.0 };

    LinearExpression() = default;
    LinearExpression(double value) : constant(value) { }
    LinearExpression(SolverVariable variable) : terms { { variable, 1.0 } } { }

    LinearExpression& operator+=(const LinearExpression& other);
    LinearExpression& operator-=(const LinearExpression& other);
    LinearExpression& operator*=(double factor);

    bool operator==(const LinearExpression&) const = default;
};

LinearExpression operator+(LinearExpression left, const LinearExpression& right);
LinearExpression operator-(LinearExpression left, const LinearExpression& right);
LinearExpression operator*(LinearExpression expression, double factor);
LinearExpression operator*(double factor, LinearExpression expression);
LinearExpression operator-(LinearExpression expression);

// Relates an expression to zero: x - 100 with LessThanOrEqual means x is at most 100.
enum class LayoutRelation { LessThanOrEqual, Equal, GreaterThanOrEqual };

} // namespace Platform
