#include <TolvanApp/Shell/IntentHandlers.h>

#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/ListRepository.h>
#include <TolvanCore/PasteboardItem.h>
#include <TolvanCore/Snippet.h>
#include <TolvanCore/SnippetList.h>
#include <TolvanCore/TextSnippet.h>

#include <Platform/FetchRequest.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/UndoManager.h>

namespace Tolvan {

namespace {

TolvanCore::SnippetList* findList(TolvanCore::ListRepository& lists, const std::optional<INPinboard>& pinboard)
{
    if (!pinboard || !pinboard->identifier)
        return nullptr;
    return lists.listWithIdentifier(*pinboard->identifier);
}

// The item's text: its first plain-text clipboard item read as text; none
// when it has no such item or that item holds no text.
std::optional<QString> content(const TolvanCore::Snippet& item)
{
    const auto items = item.plainTextPasteboardItems();
    if (items.empty())
        return std::nullopt;
    return items.front().string();
}

// A fetch of the list's items with nothing but the one wanted: a list of
// 100,000 items is never loaded whole. With nothing unsaved the store alone
// answers; otherwise the unsaved changes count too.
Platform::FetchRequest singleItemRequest(const TolvanCore::SnippetList& list, Platform::ManagedObjectContext& context)
{
    Platform::FetchRequest request = list.snippetsFetchRequest();
    request.fetchBatchSize = 0;
    request.fetchLimit = 1;
    request.includesPendingChanges = context.hasChanges();
    return request;
}

TolvanCore::Snippet* first(Platform::ManagedObjectContext& context, const Platform::FetchRequest& request)
{
    auto found = context.fetch(request);
    if (!found || found->empty())
        return nullptr;
    return dynamic_cast<TolvanCore::Snippet*>(found->front());
}

// The item at `index` of the list's own order. The store skips rows one by
// one, so an index in the far half is counted from the other end: ties
// break by row in the direction of the last key, so the reversed order is
// the exact mirror.
TolvanCore::Snippet* itemAt(TolvanCore::SnippetList& list, std::size_t index)
{
    Platform::ManagedObjectContext* context = list.managedObjectContext();
    if (context == nullptr)
        return nullptr;
    Platform::FetchRequest request = singleItemRequest(list, *context);
    Platform::FetchRequest counting = list.snippetsFetchRequest();
    counting.fetchBatchSize = 0;
    counting.includesPendingChanges = request.includesPendingChanges;
    const auto counted = context->count(counting);
    if (!counted || index >= *counted)
        return nullptr;
    const std::size_t count = *counted;
    if (index >= count / 2 && !request.sortDescriptors.empty()) {
        for (Platform::SortDescriptor& sort : request.sortDescriptors)
            sort.order = sort.isAscending() ? Platform::SortOrder::Descending : Platform::SortOrder::Ascending;
        request.fetchOffset = count - 1 - index;
    } else {
        request.fetchOffset = index;
    }
    return first(*context, request);
}

// The first item of exactly this entity in the list's order.
TolvanCore::Snippet* firstOfKind(TolvanCore::SnippetList& list, const char* entity)
{
    Platform::ManagedObjectContext* context = list.managedObjectContext();
    if (context == nullptr)
        return nullptr;
    Platform::FetchRequest request = singleItemRequest(list, *context);
    request.entityName = entity;
    request.includesSubentities = false;
    return first(*context, request);
}

// An empty text counts as none: it would be stored as an item of no
// characters that shows nothing and pastes nothing.
bool hasText(const AddItemIntent& intent)
{
    return intent.item && !intent.item->isEmpty();
}

} // namespace

std::vector<INPinboard> IntentHandlerBase::providePinboardOptions()
{
    std::vector<INPinboard> options;
    const auto lists = listRepository().lists();
    options.reserve(std::size_t(lists->numberOfElements()));
    for (TolvanCore::SnippetList* list : *lists)
        options.push_back({ list->identifier(), list->name(), std::nullopt });
    return options;
}

INPinboardResolutionResult IntentHandlerBase::resolvePinboard(const std::optional<INPinboard>& pinboard)
{
    return pinboard ? INPinboardResolutionResult::success(*pinboard) : INPinboardResolutionResult::needsValue();
}

GetItemAtIndexIndexResolutionResult GetItemAtIndexIntentHandler::resolveIndex(const GetItemAtIndexIntent& intent)
{
    return intent.index ? GetItemAtIndexIndexResolutionResult::success(*intent.index)
                        : GetItemAtIndexIndexResolutionResult::needsValue();
}

GetItemAtIndexIntentResponse GetItemAtIndexIntentHandler::handle(const GetItemAtIndexIntent& intent)
{
    constexpr GetItemAtIndexIntentResponse kFailure { GetItemAtIndexIntentResponseCode::failure, std::nullopt };
    TolvanCore::SnippetList* list = findList(listRepository(), intent.pinboard);
    if (list == nullptr || !intent.index)
        return kFailure;
    if (*intent.index < 0)
        return kFailure;
    TolvanCore::Snippet* item = itemAt(*list, std::size_t(*intent.index));
    if (item == nullptr)
        return kFailure;
    return { GetItemAtIndexIntentResponseCode::success, content(*item) };
}

StringResolutionResult AddItemIntentHandler::resolveItem(const AddItemIntent& intent)
{
    if (!hasText(intent))
        return StringResolutionResult::needsValue();
    return StringResolutionResult::success(*intent.item);
}

AddItemIntentResponse AddItemIntentHandler::handle(const AddItemIntent& intent)
{
    TolvanCore::SnippetList* list = findList(listRepository(), intent.pinboard);
    if (list == nullptr || !hasText(intent))
        return { AddItemIntentResponseCode::failure };
    // A script's item is no change of the user's to undo: like a copy, it
    // is recorded nowhere, and what could be undone before is forgotten (an
    // undo would now meet a store it no longer knows). Recorded, every call
    // would leave its changes in the undo manager for good.
    Platform::ManagedObjectContext* context = list->managedObjectContext();
    Platform::UndoManager* undo = context ? context->undoManager() : nullptr;
    if (undo)
        undo->disableUndoRegistration();
    TolvanCore::Snippet* created
        = itemRepository().createItem({ TolvanCore::PasteboardItem::textItem(*intent.item) }, *list);
    if (undo) {
        undo->enableUndoRegistration();
        undo->removeAllActions();
    }
    return { created != nullptr ? AddItemIntentResponseCode::success : AddItemIntentResponseCode::failure };
}

ItemTypeResolutionResult GetLatestItemIntentHandler::resolveType(const GetLatestItemIntent& intent)
{
    if (intent.type == ItemType::unknown)
        return ItemTypeResolutionResult::needsValue();
    return ItemTypeResolutionResult::success(intent.type);
}

GetLatestItemIntentResponse GetLatestItemIntentHandler::handle(const GetLatestItemIntent& intent)
{
    constexpr GetLatestItemIntentResponse kFailure { GetLatestItemIntentResponseCode::failure, std::nullopt };
    TolvanCore::SnippetList* list = findList(listRepository(), intent.pinboard);
    if (list == nullptr)
        return kFailure;
    // Exactly the kind: a colour item is no text item here.
    const char* wanted = intent.type == ItemType::text ? TolvanCore::TextSnippet::kEntityName
                                                       : TolvanCore::LinkSnippet::kEntityName;
    TolvanCore::Snippet* item = firstOfKind(*list, wanted);
    if (item == nullptr)
        return kFailure;
    return { GetLatestItemIntentResponseCode::success, content(*item) };
}

} // namespace Tolvan
