#include <TolvanCore/ListRepository.h>

#include <TolvanCore/AnyObservableCollection.h>
#include <TolvanCore/ColorPacking.h>
#include <TolvanCore/Fetchable.h>
#include <TolvanCore/FetchedResultsCollection.h>
#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/Snippet.h>

#include <TolvanLocalization/Localized.h>

#include <Platform/ManagedObjectContext.h>

#include <QUuid>

#include <algorithm>

namespace TolvanCore {

namespace {

// A list never goes nameless: its tab would show nothing to click.
QString nameOrUntitled(const QString& name)
{
    return name.isEmpty() ? Localized::General::untitled() : name;
}

template<typename T>
std::shared_ptr<AnyObservableCollection<T*>> observe(std::shared_ptr<Platform::ManagedObjectContext> context)
{
    return eraseToAnyObservableCollection(
        std::make_shared<FetchedResultsCollection<T>>(Fetchable<T>::fetchRequest(), std::move(context)));
}

} // namespace

Platform::ManagedObjectContext& ListRepository::context() { return **m_managedObjectContext; }

bool ListRepository::saveChange(std::string_view change)
{
    const Platform::Status saved = saveIfNeeded(context());
    if (!saved)
        m_logger->error(std::string(change) + " was not saved and is undone: " + saved.error().description());
    return saved.hasValue();
}

std::shared_ptr<AnyObservableCollection<SnippetList*>> ListRepository::lists()
{
    return observe<SnippetList>(*m_managedObjectContext);
}

std::shared_ptr<AnyObservableCollection<Pinboard*>> ListRepository::pinboards()
{
    return observe<Pinboard>(*m_managedObjectContext);
}

SnippetList* ListRepository::listWithIdentifier(const QString& identifier)
{
    using Match = std::map<std::string, Platform::Value>;
    return Fetchable<SnippetList>::fetchFirst(context(), Match { { "identifier", Platform::Value(identifier) } });
}

Pinboard* ListRepository::createPinboard(const QString& name, const QColor& color)
{
    // Inserting gives it the position behind every other list.
    auto* pinboard = context().insertNewObject<Pinboard>(Pinboard::kEntityName);
    pinboard->setIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    pinboard->setName(nameOrUntitled(name));
    pinboard->setColor(color);
    if (!saveChange("Creating a pinboard"))
        return nullptr;
    return pinboard;
}

void ListRepository::updateList(SnippetList& list, const std::function<void(ListUpdate&)>& change)
{
    ListUpdate update { list.name() };
    change(update);
    const QString name = nameOrUntitled(update.name);
    if (name != list.name())
        list.setName(name);
    saveChange("Renaming a list");
}

void ListRepository::updatePinboard(Pinboard& pinboard, const std::function<void(PinboardUpdate&)>& change)
{
    PinboardUpdate update { pinboard.name(), pinboard.color() };
    change(update);
    const QString name = nameOrUntitled(update.name);
    if (name != pinboard.name())
        pinboard.setName(name);
    // Compared as stored: two colours that pack alike would write the same value.
    if (argbValue(update.color) != argbValue(pinboard.color()))
        pinboard.setColor(update.color);
    saveChange("Changing a pinboard");
}

void ListRepository::moveList(SnippetList& list, std::size_t destination)
{
    // Renumbering from a failed fetch would give several lists one position.
    // The default order is the display order.
    auto fetched = Fetchable<SnippetList>::fetchResult(context());
    if (!fetched)
        return;
    std::vector<SnippetList*> ordered = std::move(*fetched);
    auto found = std::find(ordered.begin(), ordered.end(), &list);
    if (found == ordered.end())
        return;
    const auto from = static_cast<std::size_t>(found - ordered.begin());
    destination = std::min(destination, ordered.size());

    // The destination counts in the order before the move: the list lands
    // before the one that stood there.
    ordered.erase(found);
    const std::size_t to = destination > from ? destination - 1 : destination;
    ordered.insert(ordered.begin() + static_cast<std::ptrdiff_t>(to), &list);

    for (std::size_t position = 0; position < ordered.size(); ++position)
        ordered[position]->setDisplayOrder(static_cast<qint64>(position));
    saveChange("Reordering the lists");
}

void ListRepository::deleteList(SnippetList& list)
{
    // The history is the store's one capture target and is never made again:
    // deleting it would leave nowhere to put new copies.
    if (dynamic_cast<PasteboardHistory*>(&list))
        return;
    std::vector<Snippet*> items = list.snippets();
    for (Snippet* item : items)
        item->removeFromList(list);
    if (Platform::ManagedObjectContext* own = list.managedObjectContext())
        own->deleteObject(list);
    deleteOrphans(items);
}

void ListRepository::removeAllItems()
{
    PasteboardHistory& history = **m_pasteboardHistory;
    (*m_itemRepository)->removeItems(history.snippets(), history);
}

void ListRepository::deleteOrphans(const std::vector<Snippet*>& items)
{
    std::vector<Snippet*> orphans;
    std::copy_if(items.begin(), items.end(), std::back_inserter(orphans), [](Snippet* item) { return item->lists().empty(); });
    // Saves even with no orphan, so the change to the list itself is written.
    (*m_itemRepository)->deleteItems(orphans);
}

} // namespace TolvanCore
