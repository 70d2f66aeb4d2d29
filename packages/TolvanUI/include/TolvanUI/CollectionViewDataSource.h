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
};

} // namespace TolvanUI
