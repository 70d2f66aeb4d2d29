#pragma once

#include <Platform/AttributeDescription.h>
#include <Platform/ManagedObject.h>
#include <Platform/Value.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Platform::detail {

struct ResolvedSort;

// The kind of value an attribute of `type` holds when it is an integer in
// the store and in memory alike (integers, flags, dates as microseconds):
// such values are kept as their integer. None for any other type.
std::optional<Value::Kind> integralKind(AttributeType type);
// The value of `kind` (see integralKind) that `stored` stands for.
Value integralValue(Value::Kind kind, qint64 stored);

// Where one row of an answer stands in its order: its sort values, whether
// it is an unsaved object, and its key (an unsaved object's sequence
// number). The sort values are Values, or the integers of a compact answer
// (see ResultRows) with the kind of each. Points into the values of its
// owner.
struct RowPlace {
    const Value* values { nullptr };
    bool temporary { false };
    qint64 order { 0 };
    const qint64* integers { nullptr }; // instead of `values`
    const Value::Kind* kinds { nullptr }; // of `integers`
};

// Whether `lhs` sorts before `rhs`: by the sort values, then unsaved objects
// after stored rows (they get larger keys when saved), then by key, both in
// the direction of the last sort key, as the store orders its rows.
bool sortsBefore(const RowPlace& lhs, const RowPlace& rhs, const std::vector<ResolvedSort>& sorts);

// The rows of a fetch's answer as a results controller keeps them: each
// row's key and sort values and, once made, its object. Stored rows come
// without objects, so that a long answer costs a key, a pointer and its
// sort values per row; unsaved objects come with theirs.
//
// When every sort key is an integer, a flag or a date, the sort values are
// kept as 8-byte integers (compact) for as long as none of them is null:
// a long history sorted by date costs 24 bytes a row. A null value turns
// the whole answer into Values.
//
// A plain value; the objects belong to the fetching context, which must
// outlive it.
class ResultRows {
public:
    struct Row {
        ManagedObject* object { nullptr }; // null until made
        qint64 key { 0 }; // a stored row's primary key; unused once the object is made
    };

    // The identity of a row across answers: its object's id once made (a
    // saved object's id changes, its row stays the same), else its key.
    struct Identity {
        qint64 key { 0 };
        bool temporary { false };
        bool operator==(const Identity&) const = default;
    };
    struct IdentityHash {
        std::size_t operator()(const Identity& identity) const
        {
            return std::hash<qint64>()(identity.key) ^ (identity.temporary ? 0x9e3779b97f4a7c15ULL : 0);
        }
    };
    static Identity identityOf(const ManagedObject& object)
    {
        return { object.objectID().key(), object.objectID().isTemporary() };
    }

    ResultRows() = default;
    explicit ResultRows(const std::vector<ResolvedSort>& sorts);

    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    std::size_t sortCount() const { return m_kinds.size(); }
    Row& operator[](std::size_t index) { return m_rows[index]; }
    const Row& operator[](std::size_t index) const { return m_rows[index]; }

    Identity identity(std::size_t index) const
    {
        const Row& row = m_rows[index];
        return row.object ? identityOf(*row.object) : Identity { row.key, false };
    }
    RowPlace place(std::size_t index) const
    {
        const Identity id = identity(index);
        if (m_compact)
            return { nullptr, id.temporary, id.key, m_integers.data() + index * sortCount(), m_kinds.data() };
        return { m_values.data() + index * sortCount(), id.temporary, id.key };
    }
    std::vector<Identity> identities() const;

    void reserve(std::size_t rows);
    // Appends a stored row by its key; its sort values follow, each with
    // appendValue or appendInteger, `sortCount()` of them.
    void appendKey(qint64 key)
    {
        m_rows.push_back({ nullptr, key });
        m_nextSort = 0;
    }
    void appendValue(Value value) { pushValue(m_nextSort++, std::move(value)); }
    // The next sort value as the store's integer of an integral sort key
    // (see integralKind).
    void appendInteger(qint64 stored);
    void append(Row row, std::vector<Value> values);
    // Appends row `index` of `other` (same sort keys).
    void appendFrom(const ResultRows& other, std::size_t index);
    void insert(std::size_t index, Row row, std::vector<Value> values);

private:
    // Appends the value of sort key `sort` of the last row.
    void pushValue(std::size_t sort, Value value);
    Value valueAt(std::size_t index, std::size_t sort) const;
    // Whether `value` can be kept as the integer of sort key `sort`.
    bool fitsCompact(const Value& value, std::size_t sort) const;
    static qint64 integerOf(const Value& value);
    // Turns the integers into Values, for good.
    void expand();

    std::vector<Value::Kind> m_kinds; // per sort key: its values' kind when integral, else Null
    bool m_compact { false };
    std::size_t m_nextSort { 0 }; // of the row appendKey began
    std::vector<Row> m_rows;
    std::vector<qint64> m_integers; // compact: sortCount() per row, in row order
    std::vector<Value> m_values; // otherwise: sortCount() per row, in row order
};

} // namespace Platform::detail
