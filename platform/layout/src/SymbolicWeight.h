#pragma once

#include <Platform/LayoutPriority.h>

#include <cmath>
#include <utility>
#include <vector>

namespace Platform {

inline bool isNearZero(double value) { return std::fabs(value) < 1.0e-8; }

// A cost split by priority level, compared from the highest level down: the
// objective of the solver carries one per column, which is what makes levels
// strict instead of large weights that run out of double precision.
class SymbolicWeight {
public:
    SymbolicWeight() = default;
    SymbolicWeight(int level, double amount)
    {
        if (!isNearZero(amount))
            m_parts.push_back({ level, amount });
    }

    // this += other · factor
    void addScaled(const SymbolicWeight& other, double factor)
    {
        for (const auto& [level, amount] : other.m_parts)
            addAt(level, amount * factor);
    }

    SymbolicWeight scaled(double factor) const
    {
        SymbolicWeight result;
        result.addScaled(*this, factor);
        return result;
    }

    bool isZero() const { return m_parts.empty(); }
    bool isNegative() const { return !m_parts.empty() && m_parts.front().second < 0.0; }

    // Lexicographic order, highest level first; missing levels count as 0.
    friend bool operator<(const SymbolicWeight& left, const SymbolicWeight& right)
    {
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < left.m_parts.size() || j < right.m_parts.size()) {
            const int leftLevel = i < left.m_parts.size() ? left.m_parts[i].first : -1;
            const int rightLevel = j < right.m_parts.size() ? right.m_parts[j].first : -1;
            const int level = std::max(leftLevel, rightLevel);
            const double a = leftLevel == level ? left.m_parts[i++].second : 0.0;
            const double b = rightLevel == level ? right.m_parts[j++].second : 0.0;
            if (!isNearZero(a - b))
                return a < b;
        }
        return false;
    }

private:
    void addAt(int level, double amount)
    {
        auto it = m_parts.begin();
        while (it != m_parts.end() && it->first > level)
            ++it;
        if (it != m_parts.end() && it->first == level) {
            it->second += amount;
            if (isNearZero(it->second))
                m_parts.erase(it);
        } else if (!isNearZero(amount)) {
            m_parts.insert(it, { level, amount });
        }
    }

    // Highest level first.
    std::vector<std::pair<int, double>> m_parts;
};

} // namespace Platform
