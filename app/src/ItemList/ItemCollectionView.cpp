#include <TolvanApp/ItemList/ItemCollectionView.h>

#include <TolvanApp/ItemList/ItemCollectionViewCellMenu.h>
#include <TolvanApp/ItemList/ItemListPlaceholderView.h>
#include <TolvanApp/ItemList/ItemPreview.h>
#include <TolvanApp/ItemList/ItemPreviewPopover.h>
#include <TolvanApp/SettingsKeys.h>

#include <TolvanApp/Cards/CardKinds.h>
#include <TolvanApp/Cards/ItemCell.h>
#include <TolvanApp/Cards/ItemCellHeaderView.h>
#include <TolvanApp/Cards/ItemCellTitleLabel.h>

#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/PasteboardType.h>
#include <TolvanCore/Snippet.h>

#include <TolvanLocalization/Localized.h>

#include <Platform/DispatchQueue.h>
#include <Platform/EntityDescription.h>
#include <Platform/MainThreadCheck.h>

#include <QDropEvent>
#include <QMimeData>
#include <QGuiApplication>
#include <QScreen>

namespace Tolvan {

namespace {

using TolvanCore::ItemCollectionContext;
using TolvanUI::Animated;
using TolvanUI::CollectionViewSelectionMode;

constexpr int kQuickZorirCount = 9;

// The number a card at `index` shows for its quick-paste shortcut.
std::optional<int> quickZorirIndex(int index)
{
    return index < kQuickZorirCount ? std::optional<int>(index + 1) : std::nullopt;
}

QString placeholderText(ItemCollectionContext::Kind kind)
{
    switch (kind) {
    case ItemCollectionContext::Kind::search:
        return Localized::General::nothingFound();
    case ItemCollectionContext::Kind::history:
        return Localized::General::historyEmpty();
    case ItemCollectionContext::Kind::pinboard:
        return Localized::General::pinboardEmpty();
    }
    return {};
}

TolvanUI::CollectionViewTransaction transaction(const TolvanCore::CollectionChange::Changeset& changeset)
{
    TolvanUI::CollectionViewTransaction result;
    for (std::int64_t index : changeset.deletions)
        result.deletions.insert(static_cast<int>(index));
    for (std::int64_t index : changeset.insertions)
        result.insertions.insert(static_cast<int>(index));
    for (const TolvanCore::CollectionChange::Move& move : changeset.moves)
        result.moves.insert({ static_cast<int>(move.from), static_cast<int>(move.to) });
    for (std::int64_t index : changeset.updates)
        result.updates.insert(static_cast<int>(index));
    return result;
}

} // namespace

ItemCollectionView::ItemCollectionView(std::shared_ptr<ItemCollectionViewModel> viewModel, QWidget* parent,
    ItemPreviewServices previewServices, CardEnvironment cardEnvironment)
    : CollectionView(parent)
    , m_viewModel(std::move(viewModel))
    , m_cardEnvironment(std::move(cardEnvironment))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!previewServices.screenSize) {
        // The previews size themselves from the screen the list is on.
        previewServices.screenSize = [guard = QPointer(this)] {
            const ItemCollectionView* self = guard.data();
            const QScreen* shown = self && self->screen() ? self->screen() : QGuiApplication::primaryScreen();
            return shown ? shown->geometry().size() : QSize(1440, 900);
        };
    }
    m_previewServices = ItemPreviewServices::withDefaults(std::move(previewServices));
    m_cardEnvironment.defaults = m_viewModel->defaults();
    setObjectName(QStringLiteral("itemCollectionView"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptedDropTypes({ TolvanCore::PasteboardType::itemID() });
    setDataSource(this);
    setDelegate(this);
    bindViewModel();
    // New values only: the first call is the current one.
    m_linkPreviewsObserver = m_viewModel->defaults()->observe(Settings::linkPreviews().key,
        [guard = QPointer(this), isFirst = true](const std::optional<Platform::DefaultsValue>&) mutable {
            if (std::exchange(isFirst, false))
                return;
            if (auto* self = guard.data())
                self->relayoutCells();
        });
}

ItemCollectionView::~ItemCollectionView()
{
    if (m_popover)
        delete m_popover.data();
}

void ItemCollectionView::setViewModel(std::shared_ptr<ItemCollectionViewModel> viewModel)
{
    m_viewModel = std::move(viewModel);
    m_cardEnvironment.defaults = m_viewModel->defaults();
}

void ItemCollectionView::bindViewModel()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const ItemCollectionContext::Kind kind = m_viewModel->context().kind();
    setReorderingEnabled(kind == ItemCollectionContext::Kind::pinboard);
    setEmptyPlaceholderView(new ItemListPlaceholderView(placeholderText(kind)));
    m_cancellables.clear();
    const QPointer<ItemCollectionView> guard(this);
    m_cancellables.push_back(m_viewModel->items()->changesetPublisher().dropFirst().sink(
        [guard](const TolvanCore::CollectionChange& change) {
            if (auto* self = guard.data())
                self->applyChange(change);
        }));
    m_cancellables.push_back(m_viewModel->itemCreatedPublisher().sink([guard](const std::monostate&) {
        if (auto* self = guard.data())
            self->selectCell(0, CollectionViewSelectionMode::single, Animated::yes);
    }));
    // A recoloured pinboard changes none of its items, so their cards hear
    // nothing from the list; they show its colour all the same.
    m_cancellables.push_back(m_viewModel->pinboards()->changesetPublisher().dropFirst().sink(
        [guard](const TolvanCore::CollectionChange&) {
            if (auto* self = guard.data())
                self->updateAccentColors();
        }));
    Platform::DispatchQueue::main().async([guard] {
        if (auto* self = guard.data())
            self->reloadData();
    });
}

void ItemCollectionView::applyChange(const TolvanCore::CollectionChange& change)
{
    if (const TolvanCore::CollectionChange::Changeset* changeset = change.changeset())
        performBatchUpdates(transaction(*changeset), Animated::yes);
    else
        reloadData();
}

SizeClassTransitionManager& ItemCollectionView::sizeClassTransitionManager()
{
    if (!m_sizeClassTransitionManager) {
        m_sizeClassTransitionManager
            = std::make_unique<SizeClassTransitionManager>([guard = QPointer(this)]() -> std::vector<SizeClassTransitionable*> {
                  std::vector<SizeClassTransitionable*> cards;
                  const ItemCollectionView* self = guard.data();
                  if (!self)
                      return cards;
                  for (const auto& [index, cell] : self->visibleCells()) {
                      if (auto* card = dynamic_cast<SizeClassTransitionable*>(cell))
                          cards.push_back(card);
                  }
                  return cards;
              });
    }
    return *m_sizeClassTransitionManager;
}

SizeClass ItemCollectionView::currentSizeClass() const
{
    return m_sizeClassTransitionManager ? m_sizeClassTransitionManager->currentSizeClass : SizeClass::Regular;
}

void ItemCollectionView::resizeEvent(QResizeEvent* event)
{
    CollectionView::resizeEvent(event);
    updateSizeClass();
}

void ItemCollectionView::hideEvent(QHideEvent* event)
{
    CollectionView::hideEvent(event);
    // Nobody sees the cards now, and a closed panel may stay closed for many
    // copies: the cache lets its pictures go. The cards kept as they are
    // still show theirs (the pixels are shared), so showing the same list
    // again is at once; cards made again decode theirs anew.
    (*m_previewImageCache)->trim(0);
}

void ItemCollectionView::updateSizeClass()
{
    const TolvanUI::CollectionViewContentLayout& layout = contentLayout();
    const SizeClass next = sizeClass(layout.contentHeight - layout.edgeInsets.top() - layout.edgeInsets.bottom());
    SizeClassTransitionManager& manager = sizeClassTransitionManager();
    if (next == manager.currentSizeClass)
        return;
    manager.transition(manager.currentSizeClass, next);
    manager.currentSizeClass = next;
}

std::vector<TolvanCore::Snippet*> ItemCollectionView::itemsAtIndexes(const std::vector<int>& indexes) const
{
    const auto items = m_viewModel->items();
    const std::int64_t count = items->numberOfElements();
    std::vector<TolvanCore::Snippet*> result;
    result.reserve(indexes.size());
    for (int index : indexes) {
        if (index >= 0 && index < count)
            result.push_back(items->elementAtIndex(index));
    }
    return result;
}

TolvanUI::CollectionViewCell* ItemCollectionView::cell(TolvanUI::CollectionView&, int index)
{
    TolvanCore::Snippet* item = m_viewModel->items()->elementAtIndex(index);
    // Cards are reused by class, and the class follows the item's kind: the
    // first card made for a kind tells which class that kind gets.
    const std::string kind = item->entity().name();
    ItemCell* card = nullptr;
    const auto known = m_cardClassByKind.find(kind);
    if (known == m_cardClassByKind.end()) {
        ItemCell* made = makeCard(*item, m_cardEnvironment);
        const std::type_info& cardClass = typeid(*made);
        m_cardClassByKind.emplace(kind, &cardClass);
        card = dynamic_cast<ItemCell*>(dequeueReusableCell(cardClass, [made] { return made; }));
        // Another kind's queued card of the same class came first.
        if (card != made)
            delete made;
    } else {
        card = dynamic_cast<ItemCell*>(dequeueReusableCell(*known->second, [&]() -> TolvanUI::CollectionViewCell* {
            return makeCard(*item, m_cardEnvironment);
        }));
    }
    m_cardItems[card] = item;
    card->headerView().titleLabel().onCommitEditing = [guard = QPointer(this), item](const QString& text) {
        if (auto* self = guard.data())
            self->commitRename(*item, text);
    };
    const SizeClass size = sizeClassTransitionManager().currentSizeClass;
    card->configure(*item, size, m_viewModel->context(), quickZorirIndex(index));
    return card;
}

bool ItemCollectionView::reindexCell(TolvanUI::CollectionView&, TolvanUI::CollectionViewCell& cell, int index)
{
    // The card keeps its item. The quick-paste number follows the place, and
    // so does the date: in the history an item moves because it was dated
    // anew (pasted or copied again), and the list reports only the move.
    auto* card = dynamic_cast<ItemCell*>(&cell);
    const auto item = card ? m_cardItems.find(card) : m_cardItems.end();
    if (item == m_cardItems.end())
        return false;
    card->setQuickZorirIndex(quickZorirIndex(index));
    card->headerView().updateDate(*item->second);
    return true;
}

void ItemCollectionView::updateAccentColors()
{
    for (const auto& [index, cell] : visibleCells()) {
        auto* card = dynamic_cast<ItemCell*>(cell);
        TolvanCore::Snippet* item = itemOfCard(*cell);
        // An item deleted with its pinboard leaves with the list's own change.
        if (card && item && item->managedObjectContext() && !item->isDeleted())
            card->headerView().updateAccentColor(*item);
    }
}

TolvanCore::Snippet* ItemCollectionView::itemOfCard(const TolvanUI::CollectionViewCell& card) const
{
    auto it = m_cardItems.find(&card);
    return it == m_cardItems.end() ? nullptr : it->second;
}

int ItemCollectionView::numberOfCells() const { return static_cast<int>(m_viewModel->items()->numberOfElements()); }

void ItemCollectionView::commitRename(TolvanCore::Snippet& item, const QString& text)
{
    if (text == item.displayTitle())
        return;
    m_viewModel->itemRepository().updateItem(item, [&](TolvanCore::ItemRepository::ItemUpdate& update) {
        update.title = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    });
}

void ItemCollectionView::renameItem(int index)
{
    auto it = visibleCells().find(index);
    if (it == visibleCells().end())
        return;
    auto* card = dynamic_cast<ItemCell*>(it->second);
    if (!card)
        return;
    selectCell(index, CollectionViewSelectionMode::single, Animated::yes);
    card->headerView().titleLabel().beginEditing();
}

void ItemCollectionView::didClickCell(TolvanUI::CollectionView&, int index, const Platform::Event& event)
{
    if (event.clickCount < 2)
        return;
    m_viewModel->zorirItems(itemsAtIndexes({ index }), plainTextOptionsIfHeld(event.modifierFlags));
}

void ItemCollectionView::didMoveCells(TolvanUI::CollectionView&, const std::vector<int>& indexes, int destination)
{
    if (destination < 0)
        return;
    m_viewModel->moveItems(itemsAtIndexes(indexes), static_cast<std::size_t>(destination));
}

QMenu* ItemCollectionView::menuForCells(TolvanUI::CollectionView&, int index) { return makeMenu(index); }

QMenu* ItemCollectionView::makeMenu(int index)
{
    const std::vector<TolvanCore::Snippet*> clicked = itemsAtIndexes({ index });
    if (clicked.empty())
        return nullptr;
    const QPointer<ItemCollectionView> guard(this);
    ItemMenuCallbacks callbacks {
        .selectedItems = [guard] { return guard ? guard->selectedItems() : std::vector<TolvanCore::Snippet*> {}; },
        .rename =
            [guard, index] {
                if (auto* self = guard.data())
                    self->renameItem(index);
            },
        .quickLook =
            [guard, index] {
                if (auto* self = guard.data())
                    self->showQuickLook(index);
            },
        .window = window(),
    };
    std::vector<std::shared_ptr<SharingService>> services;
    if (m_previewServices.sharingServices)
        services = m_previewServices.sharingServices(*clicked.front());
    return makeItemCollectionViewCellMenu(*clicked.front(), m_viewModel, std::move(callbacks), services);
}

ItemPreviewPopover* ItemCollectionView::quickLookPopover() const { return m_popover.data(); }

void ItemCollectionView::showQuickLook(int index)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (index < 0 || index >= numberOfCells() || !visibleCells().contains(index))
        return;
    if (ItemPreviewPopover* popover = m_popover.data(); popover && popover->isDisplayed()) {
        popover->close();
        return;
    }
    presentPreview(index, Animated::yes);
}

void ItemCollectionView::showPreview(TolvanUI::CollectionView&, int index)
{
    if (!m_popover)
        return;
    if (index < 0 || index >= numberOfCells() || !visibleCells().contains(index)) {
        m_popover->close();
        return;
    }
    presentPreview(index, Animated::no);
}

void ItemCollectionView::presentPreview(int index, Animated animated)
{
    TolvanCore::Snippet* item = m_viewModel->items()->elementAtIndex(index);
    TolvanUI::CollectionViewCell* card = visibleCells().at(index);
    if (!m_popover) {
        m_popover = new ItemPreviewPopover(m_previewServices.hasCompositor);
        m_popover->onWillClose = [guard = QPointer(this)] {
            if (auto* self = guard.data())
                self->m_popover = nullptr;
        };
    }
    ItemPreview* preview = makeItemPreview(*item, m_previewServices, *m_viewModel->defaults());
    // Beside the list's window, never over it: on the panel the toolbar and
    // the cards stay in sight.
    const QRect frame = window()->frameGeometry();
    const QRect anchor(card->mapToGlobal(QPoint(0, 0)).x(), frame.top(), card->width(), frame.height());
    QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = shown ? shown->availableGeometry() : QRect(QPoint(0, 0), m_previewServices.screenSize());
    m_popover->show(preview, anchor, area, animated);
}

std::uint64_t ItemCollectionView::plainTextModifierFlags() const
{
    return Settings::read(*m_viewModel->defaults(), Settings::plainTextModeModifierFlags()).rawValue;
}

TolvanCore::RestoreOptions ItemCollectionView::plainTextOptionsIfHeld(std::uint64_t modifierFlags) const
{
    const std::uint64_t plain = plainTextModifierFlags();
    return TolvanCore::RestoreOptions((modifierFlags & plain) == plain ? 3 : 0);
}

void ItemCollectionView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!acceptsItemDrop(*event)) {
        event->ignore();
        return;
    }
    CollectionView::dragEnterEvent(event);
}

void ItemCollectionView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!acceptsItemDrop(*event)) {
        event->ignore();
        return;
    }
    CollectionView::dragMoveEvent(event);
}

void ItemCollectionView::dropEvent(QDropEvent* event)
{
    if (!acceptsItemDrop(*event)) {
        event->ignore();
        return;
    }
    CollectionView::dropEvent(event);
}

bool ItemCollectionView::acceptsItemDrop(const QDropEvent& event) const
{
    // Only a drag this process started carries item ids it may act on; the
    // same bytes from another program are refused whole.
    if (!event.source() || !isReorderingEnabled())
        return false;
    const QByteArray uris = event.mimeData()->data(TolvanCore::PasteboardType::itemID());
    const QList<QByteArray> lines = uris.split('\n');
    if (uris.isEmpty())
        return false;
    for (const QByteArray& line : lines) {
        if (!m_viewModel->itemRepository().itemForURI(QString::fromUtf8(line)))
            return false;
    }
    return true;
}

} // namespace Tolvan
