#pragma once

#include <TolvanApp/SharingService.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QMenu;

namespace TolvanCore {
class Snippet;
}

namespace Tolvan {

class ItemCollectionViewModel;

// What the context menu of a card asks of the list it came from. The
// callbacks hold the list weakly: once it is gone the selection reads empty
// and the others do nothing.
struct ItemMenuCallbacks {
    // The list's current selection, in selection order.
    std::function<std::vector<TolvanCore::Snippet*>()> selectedItems;
    // Starts renaming the clicked card; no Rename entry without it.
    std::function<void()> rename;
    // Toggles the clicked card's preview.
    std::function<void()> quickLook;
    // The window the card is in: Share's own windows open over it.
    QPointer<QWidget> window;
};

// The context menu of one card: Open (links and files), Zorir to the
// remembered application and Zorir as Plain Text (with a warning sign while
// the process may not post keys), Copy, Edit (text), Rename, Delete, the Pin
// submenu (each pinboard with its coloured circle and its on, mixed or off
// state for the selection, Create Pinboard…, and Unpin in the history) and
// Quick Look, then Share with `sharingServices` for the clicked item alone.
//
// Main thread only. The caller owns the menu; its entries keep the view model
// alive and act on the selection read when chosen, the Pin entries on the
// selection read now. The clicked item must outlive the menu.
QMenu* makeItemCollectionViewCellMenu(TolvanCore::Snippet& item, std::shared_ptr<ItemCollectionViewModel> viewModel,
    ItemMenuCallbacks callbacks, const std::vector<std::shared_ptr<SharingService>>& sharingServices);

} // namespace Tolvan
