#pragma once

#include <TolvanCore/DiffableDataSource.h>

#include <TolvanUI/CollectionViewIndexMapping.h>
#include <TolvanUI/CollectionViewTransaction.h>

#include <Platform/ChangeDiff.h>

#include <functional>
#include <limits>
#include <unordered_set>
#include <vector>

namespace TolvanCore {

// What the strip does to show a new snapshot: read everything again, or
// apply one batch.
struct CollectionViewSnapshotUpdate {
    enum class Kind { reloadData, batch };

    Kind kind { Kind::reloadData };
    TolvanUI::CollectionViewTransaction transaction; // empty for reloadData

    bool operator==(const CollectionViewSnapshotUpdate&) const = default;
};

// The strip's diffable data source's memory of what it shows, and the diff
// that turns each new snapshot into one batch for the strip: deletions,
// insertions and the fewest moves from comparing the identifiers shown with
// the snapshot's (every section's items in order), and the snapshot's
// reloaded items as updates at their indexes before the batch. Reloaded
// items that the batch deletes or inserts need no update and get none.
//
// The first snapshot, and the first after `reset`, reloads. Identifiers are
// expected to be distinct. Only the stretch between the unchanged head and
// tail is compared, so that a new first item costs no hashing of the rest:
// an identifier repeated there gives a batch that does not add up, and the
// snapshot reloads instead; a repeat of an unchanged identifier is an
// insertion like any new one. Either way the strip's cells follow the list.
// A plain value with no thread of its own.
template<typename ItemIdentifier, typename Hash = std::hash<ItemIdentifier>>
class CollectionViewSnapshotDiffer {
public:
    CollectionViewSnapshotUpdate update(const CollectionSnapshot<ItemIdentifier>& snapshot)
    {
        std::vector<ItemIdentifier> next = snapshot.itemIdentifiers();
        CollectionViewSnapshotUpdate result;
        if (m_hasShown)
            result = updateBetween(m_shown, next, snapshot.reloadedItemIdentifiers());
        m_shown = std::move(next);
        m_hasShown = true;
        return result;
    }

    // Forgets what is shown: the next snapshot reloads.
    void reset()
    {
        m_shown.clear();
        m_hasShown = false;
    }

    const std::vector<ItemIdentifier>& shownIdentifiers() const { return m_shown; }

    static CollectionViewSnapshotUpdate updateBetween(const std::vector<ItemIdentifier>& before,
        const std::vector<ItemIdentifier>& after, const std::vector<ItemIdentifier>& reloaded)
    {
        constexpr std::size_t kMaxCount = static_cast<std::size_t>(std::numeric_limits<int>::max());
        if (before.size() > kMaxCount || after.size() > kMaxCount)
            return {};
        const Platform::ChangeDiff diff = Platform::ChangeDiff::between<ItemIdentifier, Hash>(before, after);

        TolvanUI::CollectionViewTransaction transaction;
        for (std::size_t index : diff.deletions) // descending
            transaction.deletions.insert(transaction.deletions.begin(), static_cast<int>(index));
        for (std::size_t index : diff.insertions) // ascending
            transaction.insertions.insert(transaction.insertions.end(), static_cast<int>(index));
        for (const auto& [from, to] : diff.moves)
            transaction.moves.insert({ static_cast<int>(from), static_cast<int>(to) });
        if (!reloaded.empty()) {
            const std::unordered_set<ItemIdentifier, Hash> reloadedSet(reloaded.begin(), reloaded.end());
            for (std::size_t index = 0; index < before.size(); ++index) {
                if (reloadedSet.contains(before[index]) && !transaction.deletions.contains(static_cast<int>(index)))
                    transaction.updates.insert(transaction.updates.end(), static_cast<int>(index));
            }
        }

        // A repeated identifier makes a batch whose moves or count do not fit.
        if (TolvanUI::CollectionViewIndexMapping::make(transaction, static_cast<int>(before.size()),
                static_cast<int>(after.size()))
                .isError())
            return {};
        return { CollectionViewSnapshotUpdate::Kind::batch, std::move(transaction) };
    }

private:
    std::vector<ItemIdentifier> m_shown;
    bool m_hasShown { false };
};

} // namespace TolvanCore
