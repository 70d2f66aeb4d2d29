/*
 * Keeps a changing set of linear constraints solved with an incremental simplex method in the
 * style of Cassowary. The public class forwards to a tableau whose rows give each basic symbol as
 * a constant plus non-basic symbols, which count as zero, so a variable's value is its row's
 * constant. Adding a constraint makes a row, picks a symbol to solve it for and runs the primal
 * simplex; removing one drops its marker's row; changing a constant shifts the marker and repairs
 * the rows with the dual simplex. Violations of non-required constraints are paid for in the
 * objective.
 */
#include <Platform/ConstraintSolver.h>

#include "SolverRow.h"

#include <limits>
#include <optional>
#include <unordered_map>

namespace Platform {

namespace {

// External symbols are layout variables and may take any sign. Slack and Error stay at or above
// zero, and an Error also has a cost. A Dummy marks a required equality and has to be zero, so
// neither simplex loop lets one enter.
enum class SymbolType : std::uint8_t { Invalid, External, Slack, Error, Dummy };

// The phase-one objective outranks every real level.
constexpr int kArtificialLevel = 2 * kLayoutPriorityRequired;

// The extra symbols of one constraint. The marker finds its effect in the tableau again after any
// number of pivots; other is set for non-required constraints alone.
struct Tag {
    SolverSymbol marker { kInvalidSymbol };
    SolverSymbol other { kInvalidSymbol };
};

struct ConstraintRecord {
    LinearExpression expression;
    LayoutRelation relation { LayoutRelation::Equal };
    LayoutPriority priority { kLayoutPriorityRequired };
    Tag tag;
    // The marker's coefficient in the constraint's own row as first written;
    // a change of the constant by δ is a shift of the marker by δ / this.
    double markerCoefficient { 1.0 };
};

} // namespace

// Between calls, rows of non-External symbols have constants of at least zero, bar rounding, no
// cell names a symbol with a row of its own, and no cost outside the dummies is negative. The
// primal loop relies on the first, the dual loop on the last.
class ConstraintSolver::Tableau {
public:
    Tableau() { m_types.push_back(SymbolType::Invalid); }

    SolverVariable makeVariable()
    {
        const SolverVariable variable { static_cast<std::uint32_t>(m_variableSymbols.size()) };
        m_variableSymbols.push_back(makeSymbol(SymbolType::External));
        return variable;
    }

    // Only a required constraint can be refused with nullopt: a softer one has two extra symbols
    // of opposite sign, so one of them can always take the row. A refusal stores no record but
    // still moves the revision.
    std::optional<SolverConstraintId> add(const LinearExpression& expression, LayoutRelation relation, LayoutPriority priority)
    {
        ++m_revision;
        ConstraintRecord record { expression, relation, clampedLayoutPriority(priority), {}, 1.0 };
        SolverRow row = makeRow(record);
        SolverSymbol subject = chooseSubject(row, record.tag);
        // Only dummies are left when required equalities already fix every variable in the
        // constraint. A zero constant repeats them; any other contradicts them: after x = 100,
        // adding x = 80 leaves 20.
        if (subject == kInvalidSymbol && allDummies(row)) {
            if (!isNearZero(row.constant()))
                return std::nullopt;
            subject = record.tag.marker;
        }
        if (subject == kInvalidSymbol) {
            if (!addWithArtificialVariable(row))
                return std::nullopt;
        } else {
            row.solveFor(subject);
            substitute(subject, row);
            m_rows[subject] = std::move(row);
        }
        const SolverConstraintId id { ++m_lastConstraintId };
        m_constraints.emplace(id.id, std::move(record));
        optimize(m_objective);
        return id;
    }

    // Costs come out first, while the rows of basic errors can still be looked up. Dropping the
    // marker's row then takes the other symbol along, since its column is the marker's negated. An
    // unknown id changes only the revision.
    void remove(SolverConstraintId id)
    {
        ++m_revision;
        auto found = m_constraints.find(id.id);
        if (found == m_constraints.end())
            return;
        const ConstraintRecord record = std::move(found->second);
        m_constraints.erase(found);
        removeMarkerEffects(record.tag.marker, record.priority);
        removeMarkerEffects(record.tag.other, record.priority);
        const SolverSymbol marker = record.tag.marker;
        if (m_rows.erase(marker) == 0) {
            const SolverSymbol leaving = markerLeavingSymbol(marker);
            if (leaving != kInvalidSymbol) {
                SolverRow row = takeRow(leaving);
                row.solveFor(leaving, marker);
                // The row is not stored again; leaving it out is what removes the constraint.
                substitute(marker, row);
            }
        }
        optimize(m_objective);
    }

    bool has(SolverConstraintId id) const { return m_constraints.contains(id.id); }

    // False means an unknown id or a constant that cannot hold; in the second case the constraint
    // has been removed and its id is no longer valid.
    bool setConstant(SolverConstraintId id, double constant)
    {
        auto found = m_constraints.find(id.id);
        if (found == m_constraints.end())
            return false;
        ConstraintRecord& record = found->second;
        const double delta = constant - record.expression.constant;
        if (delta == 0.0)
            return true;
        ++m_revision;
        record.expression.constant = constant;
        // With x <= 100 solved as x = 100 - s, a new constant of -80 gives a delta and shift of
        // 20, and the row of x, with -1 on s, moves to 80. Costs do not depend on constants, so
        // only rows that fell below zero need repair.
        const double shift = delta / record.markerCoefficient;
        if (shiftMarker(record.tag.marker, shift) && dualOptimize())
            return true;

        // The new constant breaks a required constraint. Going back to the old
        // one is again an exact shift, and the old system was feasible.
        shiftMarker(record.tag.marker, -shift);
        dualOptimize();
        record.expression.constant = constant;
        const ConstraintRecord again = record;
        remove(id);
        if (auto readded = add(again.expression, again.relation, again.priority)) {
            // Keep the caller's id for the re-added constraint.
            auto node = m_constraints.extract(readded->id);
            // remove has freed the old key, so the node can take it back along with the new tag.
            node.key() = id.id;
            m_constraints.insert(std::move(node));
            return true;
        }
        return false;
    }

    // A variable without a row is non-basic and reads 0, as does an id out of range.
    double value(SolverVariable variable) const
    {
        if (variable.id >= m_variableSymbols.size())
            return 0.0;
        auto found = m_rows.find(m_variableSymbols[variable.id]);
        return found == m_rows.end() ? 0.0 : found->second.constant();
    }

    std::size_t constraintCount() const { return m_constraints.size(); }
    std::uint64_t revision() const { return m_revision; }

private:
    SolverSymbol makeSymbol(SymbolType type)
    {
        m_types.push_back(type);
        return static_cast<SolverSymbol>(m_types.size() - 1);
    }

    SymbolType typeOf(SolverSymbol symbol) const { return m_types[symbol]; }

    static SymbolicWeight weightFor(LayoutPriority priority) { return SymbolicWeight(priority, 1.0); }

    // Writes the constraint as an equation with zero over non-basic symbols, replacing basic
    // variables by their rows. x <= 100 becomes x - 100 + s = 0, or x - 100 + s - e = 0 when not
    // required, where e absorbs the excess at a cost. A non-required equality gets plus for
    // overshoot and minus for shortfall.
    SolverRow makeRow(ConstraintRecord& record)
    {
        SolverRow row(record.expression.constant);
        for (const LinearTerm& term : record.expression.terms) {
            if (isNearZero(term.coefficient) || term.variable.id >= m_variableSymbols.size())
                continue;
            const SolverSymbol symbol = m_variableSymbols[term.variable.id];
            auto basic = m_rows.find(symbol);
            if (basic != m_rows.end())
                row.insert(basic->second, term.coefficient);
            else
                row.insert(symbol, term.coefficient);
        }
        const bool isRequired = record.priority >= kLayoutPriorityRequired;
        if (record.relation != LayoutRelation::Equal) {
            const double coefficient = record.relation == LayoutRelation::LessThanOrEqual ? 1.0 : -1.0;
            const SolverSymbol slack = makeSymbol(SymbolType::Slack);
            record.tag.marker = slack;
            record.markerCoefficient = coefficient;
            row.insert(slack, coefficient);
            if (!isRequired) {
                const SolverSymbol error = makeSymbol(SymbolType::Error);
                record.tag.other = error;
                row.insert(error, -coefficient);
                m_objective.insert(error, weightFor(record.priority), 1.0);
            }
        } else if (!isRequired) {
            const SolverSymbol plus = makeSymbol(SymbolType::Error);
            const SolverSymbol minus = makeSymbol(SymbolType::Error);
            record.tag = { plus, minus };
            record.markerCoefficient = -1.0;
            row.insert(plus, -1.0);
            row.insert(minus, 1.0);
            m_objective.insert(plus, weightFor(record.priority), 1.0);
            m_objective.insert(minus, weightFor(record.priority), 1.0);
        } else {
            const SolverSymbol dummy = makeSymbol(SymbolType::Dummy);
            record.tag.marker = dummy;
            record.markerCoefficient = 1.0;
            row.insert(dummy, 1.0);
        }
        // With a constant of at least zero, a subject with a negative coefficient starts
        // non-negative. The marker coefficient stays as it was before the flip, since setConstant
        // measures its delta on the unflipped expression.
        if (row.constant() < 0.0)
            row.reverseSign();
        return row;
    }

    // An External symbol comes first because it may take any value. Otherwise a new slack or error
    // needs a negative coefficient: 20 + s - e = 0 gives e = 20 + s, starting at 20, while 20 + s
    // = 0 would start s at -20 and so needs an artificial variable.
    SolverSymbol chooseSubject(const SolverRow& row, const Tag& tag) const
    {
        for (const auto& [symbol, coefficient] : row.cells()) {
            if (typeOf(symbol) == SymbolType::External)
                return symbol;
        }
        for (SolverSymbol candidate : { tag.marker, tag.other }) {
            const SymbolType type = candidate == kInvalidSymbol ? SymbolType::Invalid : typeOf(candidate);
            if ((type == SymbolType::Slack || type == SymbolType::Error) && row.coefficientFor(candidate) < 0.0)
                return candidate;
        }
        return kInvalidSymbol;
    }

    bool allDummies(const SolverRow& row) const
    {
        for (const auto& [symbol, coefficient] : row.cells()) {
            if (typeOf(symbol) != SymbolType::Dummy)
                return false;
        }
        return true;
    }

    // Phase one: an artificial symbol stands for the row's value and is minimised; the constraint
    // can hold only if it reaches zero. With x fixed at 100 by a dummy d, a required x <= 80 gives
    // 20 - d + s, which no permitted symbol can lower, so it is refused. The row's constant must
    // not be negative.
    bool addWithArtificialVariable(const SolverRow& row)
    {
        const SolverSymbol artificial = makeSymbol(SymbolType::Slack);
        m_rows[artificial] = row;
        m_artificial.emplace();
        m_artificial->insert(row, SymbolicWeight(kArtificialLevel, 1.0));
        optimize(*m_artificial);
        const bool success = m_artificial->constant().isZero();
        m_artificial.reset();

        auto found = m_rows.find(artificial);
        if (found != m_rows.end()) {
            SolverRow basic = std::move(found->second);
            m_rows.erase(found);
            // A failed constraint leaves with its row, so the tableau is the
            // system it was before.
            if (!success || basic.cells().empty())
                return success;
            // The artificial symbol may still be basic at zero. Swapping it for a slack or error
            // lets it be deleted; either sign of coefficient will do, because the constant is
            // zero.
            SolverSymbol entering = kInvalidSymbol;
            for (const auto& [symbol, coefficient] : basic.cells()) {
                const SymbolType type = typeOf(symbol);
                if (type == SymbolType::Slack || type == SymbolType::Error) {
                    entering = symbol;
                    break;
                }
            }
            if (entering == kInvalidSymbol)
                return false;
            basic.solveFor(artificial, entering);
            substitute(entering, basic);
            m_rows[entering] = std::move(basic);
        }
        // The artificial symbol is now non-basic and counts as zero, so striking it out changes no
        // value and keeps it from entering later.
        for (auto& [symbol, tableauRow] : m_rows)
            tableauRow.remove(artificial);
        m_objective.remove(artificial);
        return success;
    }

    SolverRow takeRow(SolverSymbol symbol)
    {
        auto found = m_rows.find(symbol);
        SolverRow row = std::move(found->second);
        m_rows.erase(found);
        return row;
    }

    // Rewrites both objectives along with the rows, so that pivots made for the artificial one
    // leave m_objective valid. The symbol's own row must be out of m_rows or not yet stored.
    void substitute(SolverSymbol symbol, const SolverRow& row)
    {
        for (auto& [basic, tableauRow] : m_rows) {
            tableauRow.substitute(symbol, row);
            if (typeOf(basic) != SymbolType::External && tableauRow.constant() < 0.0)
                m_infeasible.push_back(basic);
        }
        m_objective.substitute(symbol, row);
        if (m_artificial)
            m_artificial->substitute(symbol, row);
    }

    void pivot(SolverSymbol leaving, SolverSymbol entering)
    {
        SolverRow row = takeRow(leaving);
        row.solveFor(leaving, entering);
        substitute(entering, row);
        m_rows[entering] = std::move(row);
    }

    // Primal simplex. The argument has to be m_objective or *m_artificial, as pivot updates those
    // in place and the loop reads the new costs through the reference.
    void optimize(const ObjectiveRow& objective)
    {
        for (;;) {
            // Lowest symbol with a negative cost (Bland's rule, so no cycling).
            SolverSymbol entering = kInvalidSymbol;
            for (const auto& [symbol, weight] : objective.cells()) {
                if (typeOf(symbol) != SymbolType::Dummy && weight.isNegative() && (entering == kInvalidSymbol || symbol < entering))
                    entering = symbol;
            }
            if (entering == kInvalidSymbol)
                return;
            SolverSymbol leaving = kInvalidSymbol;
            double ratio = std::numeric_limits<double>::max();
            for (const auto& [basic, row] : m_rows) {
                if (typeOf(basic) == SymbolType::External)
                    continue;
                const double coefficient = row.coefficientFor(entering);
                if (coefficient >= 0.0)
                    continue;
                // How far entering can rise before this row reaches zero. For a = 6 - 2m and b = 5
                // - m the limits are 3 and 5, so a leaves and b drops to 2; if b left, a would
                // fall to -4.
                const double candidate = -row.constant() / coefficient;
                if (candidate < ratio || (candidate == ratio && basic < leaving)) {
                    ratio = candidate;
                    leaving = basic;
                }
            }
            // Every cost is bounded below by zero, so an unbounded column
            // cannot occur; stopping keeps the last feasible values.
            if (leaving == kInvalidSymbol)
                return;
            pivot(leaving, entering);
        }
    }

    // Dual simplex: lifts rows below zero while costs stay non-negative. False means that a
    // negative row holds no symbol able to raise it.
    bool dualOptimize()
    {
        while (!m_infeasible.empty()) {
            const SolverSymbol leaving = m_infeasible.back();
            m_infeasible.pop_back();
            auto found = m_rows.find(leaving);
            // Entries may be out of date, as an earlier pivot can have removed or lifted the row;
            // rounding just below zero is let pass.
            if (found == m_rows.end() || isNearZero(found->second.constant()) || found->second.constant() >= 0.0)
                continue;
            SolverSymbol entering = kInvalidSymbol;
            SymbolicWeight best;
            for (const auto& [symbol, coefficient] : found->second.cells()) {
                if (coefficient <= 0.0 || typeOf(symbol) == SymbolType::Dummy)
                    continue;
                // The smallest cost per unit of coefficient has to win, or another cost would turn
                // negative in the pivot.
                SymbolicWeight ratio = m_objective.coefficientFor(symbol).scaled(1.0 / coefficient);
                if (entering == kInvalidSymbol || ratio < best || (!(best < ratio) && symbol < entering)) {
                    best = std::move(ratio);
                    entering = symbol;
                }
            }
            if (entering == kInvalidSymbol) {
                m_infeasible.clear();
                return false;
            }
            pivot(leaving, entering);
        }
        return true;
    }

    // Applies `marker → marker + shift` to the tableau, which is exactly a
    // change of its constraint's constant. False when a required equality
    // that only dummies describe now has a non-zero constant.
    bool shiftMarker(SolverSymbol marker, double shift)
    {
        auto basic = m_rows.find(marker);
        if (basic != m_rows.end()) {
            if (basic->second.add(-shift) < 0.0 && typeOf(marker) != SymbolType::External)
                m_infeasible.push_back(marker);
            return typeOf(marker) != SymbolType::Dummy || isNearZero(basic->second.constant());
        }
        bool consistent = true;
        // Goes on after an inconsistency, so that the shift is complete and setConstant can undo
        // it with the opposite one.
        for (auto& [symbol, row] : m_rows) {
            const double coefficient = row.coefficientFor(marker);
            if (coefficient == 0.0)
                continue;
            row.add(coefficient * shift);
            if (typeOf(symbol) == SymbolType::Dummy && !isNearZero(row.constant()))
                consistent = false;
            else if (typeOf(symbol) != SymbolType::External && row.constant() < 0.0)
                m_infeasible.push_back(symbol);
        }
        return consistent;
    }

    // Takes back the weight that makeRow charged. A basic error appears in the objective only
    // through its substituted row, so that row is subtracted instead. Slacks and dummies have no
    // cost.
    void removeMarkerEffects(SolverSymbol marker, LayoutPriority priority)
    {
        if (marker == kInvalidSymbol || typeOf(marker) != SymbolType::Error)
            return;
        auto found = m_rows.find(marker);
        if (found != m_rows.end())
            m_objective.insert(found->second, weightFor(priority).scaled(-1.0));
        else
            m_objective.insert(marker, weightFor(priority), -1.0);
    }

    // Picks the row to exchange with a non-basic marker. Among restricted rows with a negative
    // coefficient, the smallest ratio keeps the others from falling below zero. Positive
    // coefficients come next, and an External row is used only when no restricted row holds the
    // marker.
    SolverSymbol markerLeavingSymbol(SolverSymbol marker) const
    {
        double firstRatio = std::numeric_limits<double>::max();
        double secondRatio = firstRatio;
        SolverSymbol first = kInvalidSymbol;
        SolverSymbol second = kInvalidSymbol;
        SolverSymbol third = kInvalidSymbol;
        for (const auto& [basic, row] : m_rows) {
            const double coefficient = row.coefficientFor(marker);
            if (coefficient == 0.0)
                continue;
            if (typeOf(basic) == SymbolType::External) {
                third = basic;
            } else if (coefficient < 0.0) {
                const double ratio = -row.constant() / coefficient;
                if (ratio < firstRatio) {
                    firstRatio = ratio;
                    first = basic;
                }
            } else {
                const double ratio = row.constant() / coefficient;
                if (ratio < secondRatio) {
                    secondRatio = ratio;
                    second = basic;
                }
            }
        }
        return first != kInvalidSymbol ? first : (second != kInvalidSymbol ? second : third);
    }

    std::vector<SymbolType> m_types;
    std::vector<SolverSymbol> m_variableSymbols;
    std::unordered_map<SolverSymbol, SolverRow> m_rows;
    std::unordered_map<std::uint32_t, ConstraintRecord> m_constraints;
    ObjectiveRow m_objective;
    // Set only while addWithArtificialVariable minimises it.
    std::optional<ObjectiveRow> m_artificial;
    // Candidates for dualOptimize, which checks each again; primal pivots can add to it too.
    std::vector<SolverSymbol> m_infeasible;
    std::uint32_t m_lastConstraintId { 0 };
    std::uint64_t m_revision { 0 };
};

ConstraintSolver::ConstraintSolver() : m_tableau(std::make_unique<Tableau>()) { }
// Defined here because destroying the unique_ptr needs the complete Tableau.
ConstraintSolver::~ConstraintSolver() = default;

SolverVariable ConstraintSolver::makeVariable() { return m_tableau->makeVariable(); }

std::optional<SolverConstraintId> ConstraintSolver::addConstraint(
    const LinearExpression& expression, LayoutRelation relation, LayoutPriority priority)
{
    return m_tableau->add(expression, relation, priority);
}

void ConstraintSolver::removeConstraint(SolverConstraintId constraint) { m_tableau->remove(constraint); }
bool ConstraintSolver::hasConstraint(SolverConstraintId constraint) const { return m_tableau->has(constraint); }
bool ConstraintSolver::setConstant(SolverConstraintId constraint, double constant) { return m_tableau->setConstant(constraint, constant); }
double ConstraintSolver::value(SolverVariable variable) const { return m_tableau->value(variable); }
std::size_t ConstraintSolver::constraintCount() const { return m_tableau->constraintCount(); }
std::uint64_t ConstraintSolver::revision() const { return m_tableau->revision(); }

} // namespace Platform
