#pragma once

#include <Platform/ManagedObject.h>
#include <Platform/Value.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform::detail {

struct ResolvedSort;

// Where one row of an answer stands in its order: its sort values, whether
// it is an unsaved object, and its key (an unsaved object's sequence
// number). Points into the values of its owner.
struct RowPlace {
    const Value* values { nullptr };
    bool temporary { false };
    qint64 order { 0 };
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

    explicit ResultRows(std::size_t sortCount = 0)
        : m_sortCount(sortCount)
    {
    }

    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    std::size_t sortCount() const { return m_sortCount; }
    Row& operator[](std::size_t index) { return m_rows[index]; }
    const Row& operator[](std::size_t index) const { return m_rows[index]; }
    const Value* sortValues(std::size_t index) const { return m_values.data() + index * m_sortCount; }

    Identity identity(std::size_t index) const
    {
        const Row& row = m_rows[index];
        return row.object ? identityOf(*row.object) : Identity { row.key, false };
    }
    RowPlace place(std::size_t index) const
    {
        const Identity id = identity(index);
        return { sortValues(index), id.temporary, id.key };
    }
    std::vector<Identity> identities() const;

    void reserve(std::size_t rows)
    {
        m_rows.reserve(rows);
        m_values.reserve(rows * m_sortCount);
    }
    // Appends a stored row by its key; its sort values follow, each with
    // appendValue, `sortCount()` of them.
    void appendKey(qint64 key) { m_rows.push_back({ nullptr, key }); }
    void appendValue(Value value) { m_values.push_back(std::move(value)); }
    void append(Row row, std::vector<Value> values);
    // Appends row `index` of `other` (same sort keys).
    void appendFrom(const ResultRows& other, std::size_t index);
    void insert(std::size_t index, Row row, std::vector<Value> values);

private:
    std::size_t m_sortCount;
    std::vector<Row> m_rows;
    std::vector<Value> m_values; // m_sortCount per row, in row order
};

} // namespace Platform::detail
