/*
 * Applies a collection change to a view with one section: a change without a changeset reloads
 * everything, and one with a changeset becomes a batch of deletions, insertions, moves and
 * reloads.
 */
#include <TolvanCore/CollectionChangeAppliableView.h>

namespace TolvanCore {

void CollectionChangeAppliableView::apply(const CollectionChange& change, Completion completion)
{
    const CollectionChange::Changeset* changeset = change.changeset();
    if (!changeset) {
        reloadData();
        if (completion)
            completion(true);
        return;
    }
    // The lists keep their stored order, which is the order a batch update needs.
    performBatchUpdates(
        [this, changes = *changeset] {
            // The block works on its own copy of the changeset, so it does not depend on the
            // caller's change still existing.
            for (std::int64_t position : changes.deletions)
                deleteItems({ IndexPath { 0, position } });
            for (std::int64_t position : changes.insertions)
                insertItems({ IndexPath { 0, position } });
            for (const CollectionChange::Move& move : changes.moves)
                moveItem(IndexPath { 0, move.from }, IndexPath { 0, move.to });
            for (std::int64_t position : changes.updates)
                reloadItems({ IndexPath { 0, position } });
        },
        std::move(completion));
}

} // namespace TolvanCore
