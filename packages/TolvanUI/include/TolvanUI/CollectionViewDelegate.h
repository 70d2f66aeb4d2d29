#pragma once

#include <Platform/Event.h>
#include <Platform/SystemPasteboardItem.h>

#include <QPoint>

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
    // What a drag of the cells at `indexes` carries: one pasteboard item per
    // index, in the order given. Cells without an item are not dragged.
    virtual std::vector<Platform::SystemPasteboardItem> pasteboardWriters(CollectionView&,
        const std::vector<int>& /*indexes*/)
    {
        return {};
    }
    // A press with one or two clicks on the cell at `index`.
    virtual void didClickCell(CollectionView&, int /*index*/, const Platform::Event&) { }
    // A selection made by keys scrolled the cell at `index` into view; an
    // index of cellCount means the right arrow went past the last cell.
    virtual void showPreview(CollectionView&, int /*index*/) { }
    // A reordering drop: the selected cells go to `destination`, a position
    // counted before the move, from 0 (before the first) to the cell count.
    virtual void didMoveCells(CollectionView&, const std::vector<int>& /*indexes*/, int /*destination*/) { }
    // The strip's own drag moved, or ended with the operation the target took
    // (Qt::IgnoreAction when nothing took it); points on the screen.
    virtual void draggingSessionDidMove(CollectionView&, QPoint /*screenPoint*/) { }
    virtual void draggingSessionDidEnd(CollectionView&, Qt::DropAction /*operation*/, QPoint /*screenPoint*/) { }
};

} // namespace TolvanUI
