/*
 * Arithmetic on linear expressions, each a list of variable terms plus a constant. The compound
 * operators do the work in place; the free ones take an operand by value and change that copy, so
 * the caller's expression stays as it was.
 */
#include <Platform/LinearExpression.h>

namespace Platform {

LinearExpression& LinearExpression::operator+=(const LinearExpression& other)
{
    terms.insert(terms.end(), other.terms.begin(), other.terms.end());
    constant += other.constant;
    return *this;
}

LinearExpression& LinearExpression::operator-=(const LinearExpression& other)
{
    // Terms are appended, not combined: x - x keeps two terms, 1 and -1, for the same variable.
    for (const LinearTerm& term : other.terms)
        terms.push_back({ term.variable, -term.coefficient });
    constant -= other.constant;
    return *this;
}

LinearExpression& LinearExpression::operator*=(double factor)
{
    for (LinearTerm& term : terms)
        term.coefficient *= factor;
    constant *= factor;
    return *this;
}

LinearExpression operator+(LinearExpression left, const LinearExpression& right) { return left += right; }
LinearExpression operator-(LinearExpression left, const LinearExpression& right) { return left -= right; }
LinearExpression operator*(LinearExpression expression, double factor) { return expression *= factor; }
LinearExpression operator*(double factor, LinearExpression expression) { return expression *= factor; }
LinearExpression operator-(LinearExpression expression) { return expression *= -1.0; }

} // namespace Platform
