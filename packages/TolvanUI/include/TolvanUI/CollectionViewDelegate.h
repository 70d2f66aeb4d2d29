#pragma once

#include <Platform/Event.h>

#include <vector>

class QMenu;

namespace TolvanUI {

class CollectionView;

// Hears what the user does to the strip's cells. Every call passes the strip
// first; each has a default that does nothing, so an owner implements only
// what it uses. The strip holds its delegate as a plain pointer: the owner
// keeps it alive while it is set. Main thread only.
class CollectionViewDelegate {
public:
    virtual ~CollectionViewDelegate() = default;

    // The context menu for a right click (or Control-click) on the cell at
    // `index`, or null for none. The strip takes the menu, shows it at the
    // event and deletes it once it closes.
    virtual QMenu* menuForCells(CollectionView&, int /*index*/) { return nullptr; }
    // A press with one or two clicks on the cell at `index`.
    virtual void didClickCell(CollectionView&, int /*index*/, const Platform::Event&) { }
    // A selection made by keys scrolled the cell at `index` into view; an
    // index of cellCount means the right arrow went past the last cell.
    virtual void showPreview(CollectionView&, int /*index*/) { }
};

} // namespace TolvanUI
