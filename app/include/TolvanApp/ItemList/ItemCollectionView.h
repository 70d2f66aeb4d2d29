#pragma once

#include <TolvanApp/Cards/CardEnvironment.h>
#include <TolvanApp/Cards/PreviewImageCache.h>
#include <TolvanApp/ItemCollectionViewModel.h>
#include <TolvanApp/ItemList/ItemPreviewServices.h>
#include <TolvanApp/SizeClass.h>
#include <TolvanApp/SizeClassTransitionManager.h>

#include <TolvanCore/RestoreOptions.h>
#include <TolvanDI/Injected.h>

#include <TolvanUI/CollectionView.h>

#include <Platform/Cancellable.h>

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

class QKeyEvent;

namespace TolvanCore {
class Snippet;
}

namespace Tolvan {

class ItemPreviewPopover;

// The panel's strip of item cards: one card per item of its view model's
// collection, kept in step with the store's change sets, with the list's
// keys, double click, context menu, drag out (and reordering inside a
// pinboard) and the preview popover. Its own data source and delegate.
//
// Main thread only. Shares its view model with whoever hands it in; cards,
// the placeholder and the popover are its children or die with it. Every
// subscription lives in the view and ends with the next binding or with the
// view; callbacks that may outlive it hold it by a QPointer.
class ItemCollectionView final : public TolvanUI::CollectionView,
                                 public TolvanUI::CollectionViewDataSource,
                                 public TolvanUI::CollectionViewDelegate {
public:
    // `previewServices` serves the previews and the Share entries; the
    // process's own when left empty.
    // `cardEnvironment` is what the cards read (clock, timers); its settings
    // are always the model's.
    explicit ItemCollectionView(std::shared_ptr<ItemCollectionViewModel> viewModel, QWidget* parent = nullptr,
        ItemPreviewServices previewServices = {}, CardEnvironment cardEnvironment = CardEnvironment::standard());
    ~ItemCollectionView() override;

    const std::shared_ptr<ItemCollectionViewModel>& viewModel() const { return m_viewModel; }
    // Replaces the model; the caller then binds the view to it.
    void setViewModel(std::shared_ptr<ItemCollectionViewModel> viewModel);
    // Subscribes to the model's changes (ending the previous model's), sets
    // the placeholder and reordering for its context, and reloads on the next
    // turn of the main queue.
    void bindViewModel();

    // Toggles the preview of the item at `index` (nothing for an index out of
    // range or a card out of view).
    void showQuickLook(int index);
    // Pastes the item of a quick-zorir shortcut (Ctrl+1…9 by default, with
    // the plain-text flags for plain text) and selects the first card; false
    // when the key is none of them.
    bool quickZorir(std::int64_t keyCode, std::uint64_t modifierFlags);
    // Starts editing the title of the card at `index` when it is shown.
    void renameItem(int index);
    // A card's title edit ended with `text`: stores it as the item's title
    // (none for empty text) unless it is the title shown already.
    void commitRename(TolvanCore::Snippet& item, const QString& text);

    SizeClassTransitionManager& sizeClassTransitionManager();
    SizeClass currentSizeClass() const;
    // The preview popover while it is open.
    ItemPreviewPopover* quickLookPopover() const;
    const ItemPreviewServices& previewServices() const { return m_previewServices; }

    // The items at `indexes` in that order; indexes outside the list are skipped.
    std::vector<TolvanCore::Snippet*> itemsAtIndexes(const std::vector<int>& indexes) const;
    std::vector<TolvanCore::Snippet*> selectedItems() const { return itemsAtIndexes(selectedIndexes()); }

    // The item a shown card was last configured with; null for a card the
    // list did not make.
    TolvanCore::Snippet* itemOfCard(const TolvanUI::CollectionViewCell& card) const;

    // The context menu of the card at `index`, as a right click shows it; the
    // caller owns it.
    QMenu* makeMenu(int index);

    // The drag-out payload of the cards at `indexes`, with the plain-text
    // options when `modifierFlags` hold the plain-text flags.
    Platform::SystemPasteboardItem dragPayload(const std::vector<int>& indexes, std::uint64_t modifierFlags) const;

    // CollectionViewDataSource
    TolvanUI::CollectionViewCell* cell(TolvanUI::CollectionView& view, int index) override;
    int numberOfCells() const override;
    bool reindexCell(TolvanUI::CollectionView& view, TolvanUI::CollectionViewCell& cell, int index) override;

    // CollectionViewDelegate
    QMenu* menuForCells(TolvanUI::CollectionView&, int index) override;
    std::vector<Platform::SystemPasteboardItem> pasteboardWriters(TolvanUI::CollectionView&,
        const std::vector<int>& indexes) override;
    void didClickCell(TolvanUI::CollectionView&, int index, const Platform::Event& event) override;
    void showPreview(TolvanUI::CollectionView&, int index) override;
    void didMoveCells(TolvanUI::CollectionView&, const std::vector<int>& indexes, int destination) override;
    void draggingSessionDidMove(TolvanUI::CollectionView&, QPoint screenPoint) override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The key table of plain keys; true when the key was taken.
    bool keyDown(QKeyEvent& event);
    // Ctrl shortcuts by key position: nullopt when the event is no shortcut
    // of the list (it goes on to the strip), else whether it was handled.
    std::optional<bool> performKeyEquivalent(const QKeyEvent& event);
    std::uint64_t plainTextModifierFlags() const;
    TolvanCore::RestoreOptions plainTextOptionsIfHeld(std::uint64_t modifierFlags) const;
    void applyChange(const TolvanCore::CollectionChange& change);
    // The shown cards take their items' accent colours as stored now.
    void updateAccentColors();
    void updateSizeClass();
    // Shows `item`'s preview above the card at `index`.
    void presentPreview(int index, TolvanUI::Animated animated);
    bool acceptsItemDrop(const QDropEvent& event) const;

    std::shared_ptr<ItemCollectionViewModel> m_viewModel;
    ItemPreviewServices m_previewServices;
    std::vector<Platform::AnyCancellable> m_cancellables;
    Platform::AnyCancellable m_linkPreviewsObserver;
    QPointer<ItemPreviewPopover> m_popover;
    std::unique_ptr<SizeClassTransitionManager> m_sizeClassTransitionManager;
    CardEnvironment m_cardEnvironment;
    std::unordered_map<std::string, const std::type_info*> m_cardClassByKind;
    std::unordered_map<const TolvanUI::CollectionViewCell*, TolvanCore::Snippet*> m_cardItems;
    bool m_dragLeftWindow { false };
    TolvanDI::Injected<std::shared_ptr<PreviewImageCache>> m_previewImageCache { previewImageCache };
};

} // namespace Tolvan
