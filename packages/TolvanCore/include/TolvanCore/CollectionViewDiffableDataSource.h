#pragma once

#include <TolvanCore/CollectionViewSnapshotDiffer.h>
#include <TolvanCore/DiffableDataSource.h>

#include <TolvanUI/CollectionView.h>

#include <QPointer>

#include <functional>
#include <utility>

namespace TolvanCore {

// The strip's diffable data source: it keeps the identifiers it shows, and
// turns each snapshot into one batch of the strip (deletions, insertions and
// moves from a diff of the identifiers, the snapshot's reloaded items as
// updates at their old indexes), applied with animation when asked; the
// first snapshot, and every snapshot of a collection's reload, reloads the
// strip. Cells come from the cell provider, which
// gets the index and the identifier shown there.
//
// Made for one strip, it sets itself as the strip's data source and unsets
// itself when destroyed; the strip is not owned, and once it is gone
// snapshots are only remembered. A snapshot's completion runs when the
// strip's batch animation ends (at once for a reload or no animation).
//
// Thread: the main thread. Own it with a std::shared_ptr, as `bind` needs.
template<typename ItemIdentifier, typename Hash = std::hash<ItemIdentifier>>
class CollectionViewDiffableDataSource final : public DiffableDataSource<ItemIdentifier>,
                                               public TolvanUI::CollectionViewDataSource {
public:
    using CellProvider = std::function<TolvanUI::CollectionViewCell*(TolvanUI::CollectionView& view, int index,
        const ItemIdentifier& identifier)>;

    CollectionViewDiffableDataSource(TolvanUI::CollectionView& view, CellProvider cellProvider)
        : m_view(&view)
        , m_cellProvider(std::move(cellProvider))
    {
        view.setDataSource(this);
    }

    ~CollectionViewDiffableDataSource() override
    {
        if (TolvanUI::CollectionView* view = m_view.data(); view && view->dataSource() == this)
            view->setDataSource(nullptr);
    }

    CollectionViewDiffableDataSource(const CollectionViewDiffableDataSource&) = delete;
    CollectionViewDiffableDataSource& operator=(const CollectionViewDiffableDataSource&) = delete;

    const std::vector<ItemIdentifier>& itemIdentifiers() const { return m_differ.shownIdentifiers(); }

    // DiffableDataSource
    void apply(CollectionSnapshot<ItemIdentifier> snapshot, bool animatingDifferences,
        std::function<void()> completion) override
    {
        const CollectionViewSnapshotUpdate update = m_differ.update(snapshot);
        TolvanUI::CollectionView* view = m_view.data();
        if (view && update.kind == CollectionViewSnapshotUpdate::Kind::batch) {
            view->performBatchUpdates(update.transaction,
                animatingDifferences ? TolvanUI::Animated::yes : TolvanUI::Animated::no, std::move(completion));
            return;
        }
        if (view)
            view->reloadData();
        if (completion)
            completion();
    }

    // The strip re-reads everything: a reload's snapshot is not diffed
    // against what was shown, and completes at once.
    void applyReloadingData(CollectionSnapshot<ItemIdentifier> snapshot, bool,
        std::function<void()> completion) override
    {
        m_differ.reset();
        apply(std::move(snapshot), false, std::move(completion));
    }

    // CollectionViewDataSource
    TolvanUI::CollectionViewCell* cell(TolvanUI::CollectionView& view, int index) override
    {
        return m_cellProvider(view, index, itemIdentifiers()[static_cast<std::size_t>(index)]);
    }
    int numberOfCells() const override { return static_cast<int>(itemIdentifiers().size()); }

private:
    QPointer<TolvanUI::CollectionView> m_view;
    CellProvider m_cellProvider;
    CollectionViewSnapshotDiffer<ItemIdentifier, Hash> m_differ;
};

} // namespace TolvanCore
