#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace TolvanCore {

// How an index-addressable, single-section collection changed since its last
// report: one batch of position changes, or `reload` (forget everything and
// read the whole collection again). A plain value, compared by value.
class CollectionChange {
public:
    struct Move {
        std::int64_t from { 0 }; // position before the batch
        std::int64_t to { 0 }; // position after the batch
        bool operator==(const Move&) const = default;
    };

    // One batch. Consumers apply the lists in their stored order, so the
    // order is an invariant: deletions descending, insertions and updates
    // ascending, moves as reported. Whoever appends keeps it by re-sorting.
    struct Changeset {
        std::vector<std::int64_t> deletions; // positions before the batch
        std::vector<std::int64_t> insertions; // positions after the batch
        std::vector<Move> moves;
        std::vector<std::int64_t> updates; // positions before the batch

        Changeset() = default;
        // Sorts the lists into their stored order; moves stay as given.
        Changeset(std::vector<std::int64_t> deletedPositions, std::vector<std::int64_t> insertedPositions,
            std::vector<Move> movedPositions, std::vector<std::int64_t> updatedPositions);

        bool isEmpty() const { return deletions.empty() && insertions.empty() && moves.empty() && updates.empty(); }

        // Makes the batch safe for a collection view's batch update: drops
        // updates that sit on a move's source or destination, and empties the
        // whole batch when two moves leave one position or a move's source is
        // also an insertion position. An emptied batch is published as
        // `reload` by its producer.
        void sanitize();

        // "deletions: [5, 2], moves: [(1 → 3)], updates: [0]"; empty lists
        // are left out.
        std::string debugDescription() const;

        bool operator==(const Changeset&) const = default;
    };

    static CollectionChange reload() { return CollectionChange(); }
    explicit CollectionChange(Changeset changeset)
        : m_changeset(std::move(changeset))
    {
    }

    bool isReload() const { return !m_changeset.has_value(); }
    // Null for `reload`.
    const Changeset* changeset() const { return m_changeset ? &*m_changeset : nullptr; }

    // ".reload" or ".changeset(<the change set's text>)".
    std::string debugDescription() const;

    bool operator==(const CollectionChange&) const = default;

private:
    CollectionChange() = default;

    std::optional<Changeset> m_changeset;
};

inline void PrintTo(const CollectionChange& change, std::ostream* out)
{
    *out << change.debugDescription();
}

inline void PrintTo(const CollectionChange::Changeset& changeset, std::ostream* out)
{
    *out << '[' << changeset.debugDescription() << ']';
}

} // namespace TolvanCore
