#pragma once

#include "SymbolicWeight.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Platform {

using SolverSymbol = std::uint32_t;
inline constexpr SolverSymbol kInvalidSymbol = 0;

// One row of the tableau, `constant + Σ coefficient · symbol`. Before it is
// solved it stands for `row = 0`; once solved for a symbol it stands for
// `symbol = row`. Rows are short, so the cells are a plain vector.
template<typename Coefficient>
class BasicRow {
public:
    using Cell = std::pair<SolverSymbol, Coefficient>;

    BasicRow() = default;
    explicit BasicRow(Coefficient constant) : m_constant(std::move(constant)) { }

    const Coefficient& constant() const { return m_constant; }
    const std::vector<Cell>& cells() const { return m_cells; }

    Coefficient coefficientFor(SolverSymbol symbol) const
    {
        for (const Cell& cell : m_cells) {
            if (cell.first == symbol)
                return cell.second;
        }
        return Coefficient {};
    }

    bool contains(SolverSymbol symbol) const
    {
        for (const Cell& cell : m_cells) {
            if (cell.first == symbol)
                return true;
        }
        return false;
    }

    void remove(SolverSymbol symbol)
    {
        for (auto it = m_cells.begin(); it != m_cells.end(); ++it) {
            if (it->first == symbol) {
                m_cells.erase(it);
                return;
            }
        }
    }

protected:
    Coefficient m_constant {};
    std::vector<Cell> m_cells;
};

class SolverRow : public BasicRow<double> {
public:
    using BasicRow::BasicRow;

    double add(double value) { return m_constant += value; }

    void insert(SolverSymbol symbol, double coefficient)
    {
        for (auto it = m_cells.begin(); it != m_cells.end(); ++it) {
            if (it->first == symbol) {
                it->second += coefficient;
                if (isNearZero(it->second))
                    m_cells.erase(it);
                return;
            }
        }
        if (!isNearZero(coefficient))
            m_cells.push_back({ symbol, coefficient });
    }

    void insert(const SolverRow& row, double coefficient)
    {
        m_constant += row.m_constant * coefficient;
        for (const Cell& cell : row.m_cells)
            insert(cell.first, cell.second * coefficient);
    }

    void reverseSign()
    {
        m_constant = -m_constant;
        for (Cell& cell : m_cells)
            cell.second = -cell.second;
    }

    // Turns `row = 0` into `symbol = row'`.
    void solveFor(SolverSymbol symbol)
    {
        const double factor = -1.0 / coefficientFor(symbol);
        remove(symbol);
        m_constant *= factor;
        for (Cell& cell : m_cells)
            cell.second *= factor;
    }

    // Turns `lhs = row` into `rhs = row'`.
    void solveFor(SolverSymbol lhs, SolverSymbol rhs)
    {
        insert(lhs, -1.0);
        solveFor(rhs);
    }

    void substitute(SolverSymbol symbol, const SolverRow& row)
    {
        const double coefficient = coefficientFor(symbol);
        if (coefficient == 0.0)
            return;
        remove(symbol);
        insert(row, coefficient);
    }
};

// The objective: each column's cost is a weight per priority level.
class ObjectiveRow : public BasicRow<SymbolicWeight> {
public:
    void insert(SolverSymbol symbol, const SymbolicWeight& weight, double factor)
    {
        for (auto it = m_cells.begin(); it != m_cells.end(); ++it) {
            if (it->first == symbol) {
                it->second.addScaled(weight, factor);
                if (it->second.isZero())
                    m_cells.erase(it);
                return;
            }
        }
        SymbolicWeight added = weight.scaled(factor);
        if (!added.isZero())
            m_cells.push_back({ symbol, std::move(added) });
    }

    void insert(const SolverRow& row, const SymbolicWeight& weight)
    {
        m_constant.addScaled(weight, row.constant());
        for (const auto& [symbol, coefficient] : row.cells())
            insert(symbol, weight, coefficient);
    }

    void substitute(SolverSymbol symbol, const SolverRow& row)
    {
        for (auto it = m_cells.begin(); it != m_cells.end(); ++it) {
            if (it->first == symbol) {
                const SymbolicWeight weight = std::move(it->second);
                m_cells.erase(it);
                insert(row, weight);
                return;
            }
        }
    }
};

} // namespace Platform
