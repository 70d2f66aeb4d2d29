#pragma once

#include "SymbolicWeight.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace Platform {

using SolverSymbol = std::uint32_t;
inline constexpr SolverSymbol kInvalidSymbol = 0;

// One row of the tableau, `constant + Σ coefficient · symbol`. Before it is
// solved it stands for `row = 0`; once solved for a symbol it stands for
// `symbol = row`. Cells are kept sorted by symbol, so adding one row to
// another is a linear merge even when rows grow long.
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
        auto it = lookup(symbol);
        return it != m_cells.end() ? it->second : Coefficient {};
    }

    bool contains(SolverSymbol symbol) const { return lookup(symbol) != m_cells.end(); }

    void remove(SolverSymbol symbol)
    {
        auto it = lookup(symbol);
        if (it != m_cells.end())
            m_cells.erase(it);
    }

protected:
    static std::uint64_t bitFor(SolverSymbol symbol) { return std::uint64_t { 1 } << (symbol % 64); }

    // The cell of `symbol`, or end. Every substitution asks each row of the
    // tableau for one symbol that few rows hold, so most answers come from
    // the bits without searching the cells.
    typename std::vector<Cell>::const_iterator lookup(SolverSymbol symbol) const
    {
        if (!(m_symbolBits & bitFor(symbol)))
            return m_cells.end();
        auto it = find(symbol);
        return it != m_cells.end() && it->first == symbol ? it : m_cells.end();
    }
    typename std::vector<Cell>::iterator lookup(SolverSymbol symbol)
    {
        return m_cells.begin() + (std::as_const(*this).lookup(symbol) - m_cells.cbegin());
    }

    // Before a cell is added; a removed cell may leave its bit set.
    void noteSymbol(SolverSymbol symbol) { m_symbolBits |= bitFor(symbol); }

    typename std::vector<Cell>::const_iterator find(SolverSymbol symbol) const
    {
        return std::lower_bound(m_cells.begin(), m_cells.end(), symbol, [](const Cell& cell, SolverSymbol value) { return cell.first < value; });
    }
    typename std::vector<Cell>::iterator find(SolverSymbol symbol)
    {
        return std::lower_bound(m_cells.begin(), m_cells.end(), symbol, [](const Cell& cell, SolverSymbol value) { return cell.first < value; });
    }

    // this += other · factor over the cells, through `add(into, from)`.
    template<typename OtherCell, typename Add>
    void merge(const std::vector<OtherCell>& other, Add add)
    {
        if (other.empty())
            return;
        // Merged into a buffer kept from the last merge, which then takes
        // this row's old cells: no allocation once the buffers are grown.
        thread_local std::vector<Cell> merged;
        merged.clear();
        merged.reserve(m_cells.size() + other.size());
        std::uint64_t bits = 0;
        auto mine = m_cells.begin();
        auto theirs = other.begin();
        while (mine != m_cells.end() || theirs != other.end()) {
            if (theirs == other.end() || (mine != m_cells.end() && mine->first < theirs->first)) {
                bits |= bitFor(mine->first);
                merged.push_back(std::move(*mine++));
                continue;
            }
            Cell cell { theirs->first, Coefficient {} };
            if (mine != m_cells.end() && mine->first == theirs->first)
                cell.second = std::move((mine++)->second);
            if (add(cell.second, theirs->second)) {
                bits |= bitFor(cell.first);
                merged.push_back(std::move(cell));
            }
            ++theirs;
        }
        m_cells.swap(merged);
        m_symbolBits = bits;
    }

    Coefficient m_constant {};
    std::vector<Cell> m_cells;
    // A bit for each cell's symbol modulo 64: a clear bit means no cell.
    std::uint64_t m_symbolBits { 0 };
};

class SolverRow : public BasicRow<double> {
public:
    using BasicRow::BasicRow;

    double add(double value) { return m_constant += value; }

    void insert(SolverSymbol symbol, double coefficient)
    {
        auto it = find(symbol);
        if (it != m_cells.end() && it->first == symbol) {
            it->second += coefficient;
            if (isNearZero(it->second))
                m_cells.erase(it);
        } else if (!isNearZero(coefficient)) {
            noteSymbol(symbol);
            m_cells.insert(it, { symbol, coefficient });
        }
    }

    void insert(const SolverRow& row, double coefficient)
    {
        m_constant += row.m_constant * coefficient;
        merge(row.m_cells, [coefficient](double& into, double from) {
            into += from * coefficient;
            return !isNearZero(into);
        });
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
        auto it = lookup(symbol);
        if (it == m_cells.end())
            return;
        const double coefficient = it->second;
        m_cells.erase(it);
        insert(row, coefficient);
    }
};

// The objective: each column's cost is a weight per priority level.
class ObjectiveRow : public BasicRow<SymbolicWeight> {
public:
    void insert(SolverSymbol symbol, const SymbolicWeight& weight, double factor)
    {
        auto it = find(symbol);
        if (it != m_cells.end() && it->first == symbol) {
            it->second.addScaled(weight, factor);
            if (it->second.isZero())
                m_cells.erase(it);
            return;
        }
        SymbolicWeight added = weight.scaled(factor);
        if (!added.isZero()) {
            noteSymbol(symbol);
            m_cells.insert(it, { symbol, std::move(added) });
        }
    }

    void insert(const SolverRow& row, const SymbolicWeight& weight)
    {
        m_constant.addScaled(weight, row.constant());
        merge(row.cells(), [&weight](SymbolicWeight& into, double from) {
            into.addScaled(weight, from);
            return !into.isZero();
        });
    }

    void substitute(SolverSymbol symbol, const SolverRow& row)
    {
        auto it = lookup(symbol);
        if (it == m_cells.end())
            return;
        const SymbolicWeight weight = std::move(it->second);
        m_cells.erase(it);
        insert(row, weight);
    }
};

} // namespace Platform
