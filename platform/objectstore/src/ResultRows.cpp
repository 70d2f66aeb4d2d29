#include "ResultRows.h"

#include "PredicateResolver.h"
#include "ValueOrdering.h"

namespace Platform::detail {

bool sortsBefore(const RowPlace& lhs, const RowPlace& rhs, const std::vector<ResolvedSort>& sorts)
{
    for (std::size_t index = 0; index < sorts.size(); ++index) {
        int order = compareValues(lhs.values[index], rhs.values[index]);
        if (!sorts[index].ascending)
            order = -order;
        if (order != 0)
            return order < 0;
    }
    const bool ascending = sorts.empty() || sorts.back().ascending;
    if (lhs.temporary != rhs.temporary)
        return ascending ? !lhs.temporary : lhs.temporary;
    return ascending ? lhs.order < rhs.order : rhs.order < lhs.order;
}

std::vector<ResultRows::Identity> ResultRows::identities() const
{
    std::vector<Identity> all;
    all.reserve(m_rows.size());
    for (std::size_t index = 0; index < m_rows.size(); ++index)
        all.push_back(identity(index));
    return all;
}

void ResultRows::append(Row row, std::vector<Value> values)
{
    m_rows.push_back(row);
    values.resize(m_sortCount);
    m_values.insert(m_values.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
}

void ResultRows::appendFrom(const ResultRows& other, std::size_t index)
{
    m_rows.push_back(other.m_rows[index]);
    const Value* values = other.sortValues(index);
    m_values.insert(m_values.end(), values, values + m_sortCount);
}

void ResultRows::insert(std::size_t index, Row row, std::vector<Value> values)
{
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(index), row);
    values.resize(m_sortCount);
    m_values.insert(m_values.begin() + static_cast<std::ptrdiff_t>(index * m_sortCount),
        std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
}

} // namespace Platform::detail
