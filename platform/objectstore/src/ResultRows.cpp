#include "ResultRows.h"

#include "PredicateResolver.h"
#include "ValueOrdering.h"

#include <algorithm>

namespace Platform::detail {

namespace {

int compareIntegers(qint64 lhs, qint64 rhs)
{
    return lhs < rhs ? -1 : (rhs < lhs ? 1 : 0);
}

int compareAt(const RowPlace& lhs, const RowPlace& rhs, std::size_t index)
{
    if (lhs.integers && rhs.integers)
        return compareIntegers(lhs.integers[index], rhs.integers[index]);
    if (!lhs.integers && !rhs.integers)
        return compareValues(lhs.values[index], rhs.values[index]);
    // A placed object's values against a compact row's (changes being placed).
    const auto valueOf = [index](const RowPlace& place) {
        return place.integers ? integralValue(place.kinds[index], place.integers[index]) : place.values[index];
    };
    return compareValues(valueOf(lhs), valueOf(rhs));
}

} // namespace

std::optional<Value::Kind> integralKind(AttributeType type)
{
    switch (type) {
    case AttributeType::Integer64:
        return Value::Kind::Integer;
    case AttributeType::Boolean:
        return Value::Kind::Boolean;
    case AttributeType::Date:
        return Value::Kind::Date;
    default:
        return std::nullopt;
    }
}

Value integralValue(Value::Kind kind, qint64 stored)
{
    switch (kind) {
    case Value::Kind::Date:
        return Timestamp(std::chrono::microseconds(stored));
    case Value::Kind::Boolean:
        return stored != 0;
    default:
        return stored;
    }
}

bool sortsBefore(const RowPlace& lhs, const RowPlace& rhs, const std::vector<ResolvedSort>& sorts)
{
    for (std::size_t index = 0; index < sorts.size(); ++index) {
        int order = compareAt(lhs, rhs, index);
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

ResultRows::ResultRows(const std::vector<ResolvedSort>& sorts)
    : m_compact(true)
{
    m_kinds.reserve(sorts.size());
    for (const ResolvedSort& sort : sorts) {
        const std::optional<Value::Kind> kind = integralKind(sort.key.attribute->type);
        m_kinds.push_back(kind.value_or(Value::Kind::Null));
        m_compact = m_compact && kind;
    }
}

std::vector<ResultRows::Identity> ResultRows::identities() const
{
    std::vector<Identity> all;
    all.reserve(m_rows.size());
    for (std::size_t index = 0; index < m_rows.size(); ++index)
        all.push_back(identity(index));
    return all;
}

void ResultRows::reserve(std::size_t rows)
{
    m_rows.reserve(rows);
    if (m_compact)
        m_integers.reserve(rows * sortCount());
    else
        m_values.reserve(rows * sortCount());
}

Value ResultRows::valueAt(std::size_t index, std::size_t sort) const
{
    const std::size_t at = index * sortCount() + sort;
    return m_compact ? integralValue(m_kinds[sort], m_integers[at]) : m_values[at];
}

bool ResultRows::fitsCompact(const Value& value, std::size_t sort) const
{
    return value.kind() == m_kinds[sort];
}

qint64 ResultRows::integerOf(const Value& value)
{
    if (auto date = value.date())
        return date->time_since_epoch().count();
    if (auto flag = value.boolean())
        return *flag ? 1 : 0;
    return value.integer().value_or(0);
}

void ResultRows::expand()
{
    if (!m_compact)
        return;
    std::vector<Value> values;
    values.reserve(std::max(m_integers.capacity(), m_integers.size() + 1));
    for (std::size_t at = 0; at < m_integers.size(); ++at)
        values.push_back(integralValue(m_kinds[at % sortCount()], m_integers[at]));
    m_values = std::move(values);
    m_integers = {};
    m_compact = false;
}

void ResultRows::pushValue(std::size_t sort, Value value)
{
    if (m_compact && fitsCompact(value, sort)) {
        m_integers.push_back(integerOf(value));
        return;
    }
    expand();
    m_values.push_back(std::move(value));
}

void ResultRows::appendInteger(qint64 stored)
{
    const Value::Kind kind = m_kinds[m_nextSort++];
    if (!m_compact) {
        m_values.push_back(integralValue(kind, stored));
        return;
    }
    m_integers.push_back(kind == Value::Kind::Boolean ? (stored != 0 ? 1 : 0) : stored);
}

void ResultRows::append(Row row, std::vector<Value> values)
{
    m_rows.push_back(row);
    values.resize(sortCount());
    for (std::size_t sort = 0; sort < values.size(); ++sort)
        pushValue(sort, std::move(values[sort]));
}

void ResultRows::appendFrom(const ResultRows& other, std::size_t index)
{
    m_rows.push_back(other.m_rows[index]);
    const std::size_t count = sortCount();
    if (m_compact && other.m_compact) {
        const auto first = other.m_integers.begin() + static_cast<std::ptrdiff_t>(index * count);
        m_integers.insert(m_integers.end(), first, first + static_cast<std::ptrdiff_t>(count));
        return;
    }
    for (std::size_t sort = 0; sort < count; ++sort)
        pushValue(sort, other.valueAt(index, sort));
}

void ResultRows::insert(std::size_t index, Row row, std::vector<Value> values)
{
    const std::size_t count = sortCount();
    values.resize(count);
    bool fits = m_compact;
    for (std::size_t sort = 0; fits && sort < count; ++sort)
        fits = fitsCompact(values[sort], sort);
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(index), row);
    const auto at = static_cast<std::ptrdiff_t>(index * count);
    if (fits) {
        std::vector<qint64> integers;
        for (const Value& value : values)
            integers.push_back(integerOf(value));
        m_integers.insert(m_integers.begin() + at, integers.begin(), integers.end());
        return;
    }
    expand();
    m_values.insert(m_values.begin() + at, std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
}

} // namespace Platform::detail
