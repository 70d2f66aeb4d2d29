/*
 * Creates, places, reorders, edits and deletes snippets through one managed object context, and
 * looks them up by URI. New and moved items take the same path: a dispatch on the list's type
 * applies the history's timestamp order or the pinboard's numbered order, and the calling method
 * then saves. The placing and text-replacing helpers only change objects in memory, so a new
 * caller of them has to end with the save step. Removal deletes an item only once no list holds
 * it.
 */
#include <TolvanCore/ItemRepository.h>

#include <TolvanCore/FetchedResultsCollection.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryTrimming.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/SnippetData.h>
#include <TolvanCore/TextSnippet.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentStore.h>

#include <QUrl>

#include <algorithm>
#include <chrono>
#include <set>

namespace TolvanCore {

namespace {

// The pinboard's items by position; absent when the store cannot say.
std::optional<std::vector<Snippet*>> pinboardItems(Pinboard& pinboard, Platform::ManagedObjectContext& context)
{
    // The optional gives the result a place to live outside the block that fills it on the
    // context's queue. Hence the double dereference below: one for the optional, one for the
    // result.
    std::optional<Platform::Result<std::vector<Platform::ManagedObject*>>> fetched;
    context.performAndWait([&] { fetched.emplace(context.fetch(pinboard.snippetsFetchRequest())); });
    if (!*fetched)
        return std::nullopt;
    std::vector<Snippet*> items;
    for (Platform::ManagedObject* object : **fetched) {
        if (auto* item = dynamic_cast<Snippet*>(object))
            items.push_back(item);
    }
    return items;
}

// Writes only the positions that changed, so the store and the sync see few objects.
void renumber(const std::vector<Snippet*>& items)
{
    // Positions run from 0 without gaps. Swapping the last two of five items writes two objects,
    // while moving the last to the front writes all five.
    for (std::size_t position = 0; position < items.size(); ++position) {
        const auto wanted = static_cast<qint64>(position);
        if (items[position]->displayOrderInPinboard() != wanted)
            items[position]->setDisplayOrderInPinboard(wanted);
    }
}

} // namespace

// Creation turns a false return into a null item; the other callers rely on the log alone.
bool ItemRepository::saveChange(std::string_view change)
{
    const Platform::Status saved = saveIfNeeded(context());
    if (!saved)
        m_logger->error(std::string(change) + " was not saved and is undone: " + saved.error().description());
    return saved.hasValue();
}

Platform::ManagedObjectContext& ItemRepository::context() { return **m_managedObjectContext; }

std::shared_ptr<AnyObservableCollection<Snippet*>> ItemRepository::items(const SnippetList& list)
{
    auto collection = std::make_shared<FetchedResultsCollection<Snippet>>(list.snippetsFetchRequest(), *m_managedObjectContext);
    return std::make_shared<AnyObservableCollection<Snippet*>>(
        std::shared_ptr<const ObservableCollection<Snippet*>>(std::move(collection)));
}

Snippet* ItemRepository::itemForURI(const QString& uri)
{
    // Strict mode rejects a malformed string instead of repairing it into a URL that might name
    // something else.
    const QUrl url(uri, QUrl::StrictMode);
    if (uri.isEmpty() || !url.isValid())
        return nullptr;
    Platform::ManagedObjectContext& view = context();
    std::optional<Platform::ObjectID> id = view.store().objectIDForURI(url);
    if (!id)
        return nullptr;
    // Only an object whose row exists: a fault over a missing row would fail later, far from here.
    auto object = view.existingObject(*id);
    if (!object)
        return nullptr;
    // A URI can name a stored object of another entity, which the cast turns into null.
    return dynamic_cast<Snippet*>(*object);
}

template<typename T>
T* ItemRepository::placeCreated(T* item, SnippetList& list)
{
    if (!item)
        return nullptr;
    addItemsToList({ item }, list);
    // After a failed save the item is undone, so its pointer must not reach the caller.
    if (!saveChange("Adding a new item"))
        return nullptr;
    return item;
}

Snippet* ItemRepository::createItem(const std::vector<PasteboardItem>& items, SnippetList& list)
{
    return placeCreated((*m_itemBuilder)->buildItem(items), list);
}

TextSnippet* ItemRepository::createTextItem(const QString& text, SnippetList& list)
{
    return placeCreated((*m_itemBuilder)->buildTextItem(text), list);
}

LinkSnippet* ItemRepository::createLinkItem(const QUrl& url, const std::optional<QString>& name, SnippetList& list)
{
    return placeCreated((*m_itemBuilder)->buildLinkItem(url, name), list);
}

void ItemRepository::addItemsToHistory(const std::vector<Snippet*>& items, PasteboardHistory& history)
{
    // Walking back to front, each later stamp is newer: the first given item
    // ends on top. Stamps are kept in microseconds, where two readings of the
    // clock can be equal, so each stamp is at least one unit past the last.
    std::optional<Platform::Timestamp> previous;
    // If the clock stands still at t, items A, B, C get t+2, t+1 and t microseconds. A clock that
    // steps back during the loop is covered by the same comparison.
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        Platform::Timestamp now = Platform::toTimestamp(std::chrono::system_clock::now());
        if (previous && now <= *previous)
            now = *previous + std::chrono::microseconds(1);
        (*item)->setTimestamp(now);
        previous = now;
    }
    // An item already in the history only gets its new stamp, which moves it up without adding it
    // twice.
    for (Snippet* item : items) {
        if (!history.containsObject("snippets", *item))
            item->addToList(history);
    }
    removeExtraItems(history);
}

void ItemRepository::addItemsToPinboard(const std::vector<Snippet*>& items, Pinboard& pinboard)
{
    // Read before anything is added: a fetch made afterwards could list a new item too, and it
    // would then be numbered twice.
    auto ordered = pinboardItems(pinboard, context());
    if (!ordered)
        return;
    // Each newly added item goes to the front, so the last given leads.
    std::vector<Snippet*> added;
    for (Snippet* item : items) {
        // An item already on this pinboard keeps its place, and one on another pinboard leaves
        // that one first.
        Pinboard* former = item->pinboard();
        if (former == &pinboard)
            continue;
        if (former)
            item->removeFromList(*former);
        item->addToList(pinboard);
        added.push_back(item);
    }
    // Adding A then B to a pinboard holding P, Q numbers them B 0, A 1, P 2, Q 3.
    std::vector<Snippet*> renumbered(added.rbegin(), added.rend());
    renumbered.reserve(renumbered.size() + ordered->size());
    for (Snippet* item : *ordered)
        renumbered.push_back(item);
    renumber(renumbered);
}

void ItemRepository::addItemsToList(const std::vector<Snippet*>& items, SnippetList& list)
{
    // A list of neither type is left untouched.
    if (auto* history = dynamic_cast<PasteboardHistory*>(&list))
        addItemsToHistory(items, *history);
    else if (auto* pinboard = dynamic_cast<Pinboard*>(&list))
        addItemsToPinboard(items, *pinboard);
}

void ItemRepository::moveItems(const std::vector<Snippet*>& items, SnippetList& list)
{
    addItemsToList(items, list);
    saveChange("Moving items to a list");
}

void ItemRepository::moveItemsInPinboard(const std::vector<Snippet*>& items, std::size_t destination, Pinboard& pinboard)
{
    auto ordered = pinboardItems(pinboard, context());
    if (!ordered)
        return;
    // The set sorts the offsets and drops repeats, so the order of the given items does not
    // matter. Items not on this pinboard are ignored.
    std::set<std::size_t> offsets;
    for (Snippet* item : items) {
        auto found = std::find(ordered->begin(), ordered->end(), item);
        if (found != ordered->end())
            offsets.insert(static_cast<std::size_t>(found - ordered->begin()));
    }
    destination = std::min(destination, ordered->size());

    // The moved items, in their pinboard order, land where the item at
    // `destination` stood before the move.
    std::vector<Snippet*> moved;
    for (std::size_t offset : offsets)
        moved.push_back((*ordered)[offset]);
    std::vector<Snippet*> result;
    result.reserve(ordered->size());
    // Runs one step past the last item so that a destination at the end is reached. Moving A and C
    // to destination 3 in A, B, C, D passes over offsets 0 and 2, keeps B, then places A, C before
    // D: B, A, C, D.
    for (std::size_t offset = 0; offset <= ordered->size(); ++offset) {
        if (offset == destination) {
            for (Snippet* item : moved)
                result.push_back(item);
        }
        if (offset < ordered->size() && !offsets.contains(offset))
            result.push_back((*ordered)[offset]);
    }
    renumber(result);
    saveChange("Reordering a pinboard");
}

void ItemRepository::removeItems(const std::vector<Snippet*>& items, SnippetList& list)
{
    // Memberships go first, because the orphan test below looks at what lists remain. An item
    // still in another list survives.
    for (Snippet* item : items)
        item->removeFromList(list);
    std::vector<Snippet*> orphans;
    std::copy_if(items.begin(), items.end(), std::back_inserter(orphans), [](Snippet* item) { return item->lists().empty(); });
    // Saves even with no orphan, so the removal itself is always written.
    deleteItems(orphans);
}

void ItemRepository::deleteItems(const std::vector<Snippet*>& items)
{
    for (Snippet* item : items) {
        if (Platform::ManagedObjectContext* own = item->managedObjectContext())
            own->deleteObject(*item);
    }
    saveChange("Deleting items");
}

void ItemRepository::updateItem(Snippet& item, const std::function<void(ItemUpdate&)>& change)
{
    // The callback edits a copy, so the item is touched only if the title really differs
    // afterwards.
    ItemUpdate update { item.title() };
    change(update);
    if (update.title != item.title())
        item.setTitle(update.title);
    saveChange("Retitling an item");
}

void ItemRepository::editTextItem(TextSnippet& item, const std::function<void(const EditTextItemUpdate&)>& edit)
{
    // The handlers hold references to this repository and the item, so they must not be called
    // after either is gone. Whatever edits the callback makes share the one save below.
    const EditTextItemUpdate update {
        .converToPlainTextHandler = [this, &item] { convertToPlainText(item); },
        .setPlainTextContentHandler = [this, &item](const QString& text) { setPlainTextContent(item, text); },
    };
    edit(update);
    saveChange("Editing a text item");
}

void ItemRepository::setPlainTextContent(TextSnippet& item, const QString& text)
{
    const std::vector<PasteboardItem> content { PasteboardItem::textItem(text) };
    // The new record is filled before the former one is touched, so a failure leaves the item's
    // content, preview and length as they were.
    auto* data = SnippetData::create(context());
    // A text too large for the archive keeps the current content rather than
    // trading it for an empty record.
    if (!data->setPasteboardItems(content)) {
        context().deleteObject(*data);
        return;
    }
    if (SnippetData* former = item.data(); former && former->managedObjectContext())
        former->managedObjectContext()->deleteObject(*former);
    item.setData(data);
    // The preview is cut, but the length counts the whole text in UTF-16 units, so an emoji
    // outside the basic plane counts as two.
    item.setPreview(Platform::AttributedString(text.left(TextSnippet::kPreviewLength)));
    item.setTextLength(text.size());
}

void ItemRepository::convertToPlainText(TextSnippet& item)
{
    // Only the first pasteboard item supplies the text, and the result replaces the whole content
    // with a single text item. With no content or no readable text, nothing changes.
    const std::vector<PasteboardItem> content = item.pasteboardItems();
    if (content.empty())
        return;
    std::optional<QString> text = content.front().plainTextOrRichText();
    if (!text)
        return;
    setPlainTextContent(item, *text);
}

} // namespace TolvanCore
