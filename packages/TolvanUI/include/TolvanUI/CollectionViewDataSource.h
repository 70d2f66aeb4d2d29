#pragma once

namespace TolvanUI {

class CollectionView;
class CollectionViewCell;

// Supplies the strip's cells and their count. The strip holds its data
// source as a plain pointer: the owner keeps it alive while it is set (the
// application's list view is its own data source). Main thread only.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;

    // The cell for `index` (below numberOfCells), normally taken from
    // `view.dequeueReusableCell` and configured for the index. Never null.
    virtual CollectionViewCell* cell(CollectionView& view, int index) = 0;
    virtual int numberOfCells() const = 0;
    // A shown cell whose item did not change now stands at `index` after a
    // batch: brings what the cell shows of its position up to date and
    // answers true, or answers false (the default) to have the strip make
    // the cell again from `cell(view, index)`. Moved cells are kept either way.
    virtual bool reindexCell(CollectionView& view, CollectionViewCell& cell, int index)
    {
        (void)view;
        (void)cell;
        (void)index;
        return false;
    }
};

} // namespace TolvanUI
