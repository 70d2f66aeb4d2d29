#include <TolvanApp/Shell/IntentHandlers.h>

#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/ListRepository.h>
#include <TolvanCore/PasteboardItem.h>
#include <TolvanCore/Snippet.h>
#include <TolvanCore/SnippetList.h>
#include <TolvanCore/TextSnippet.h>

#include <typeinfo>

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
    const auto items = itemRepository().items(*list);
    const std::int64_t index = *intent.index;
    if (index < 0 || index >= items->numberOfElements())
        return kFailure;
    return { GetItemAtIndexIntentResponseCode::success, content(*items->elementAtIndex(index)) };
}

StringResolutionResult AddItemIntentHandler::resolveItem(const AddItemIntent& intent)
{
    return intent.item ? StringResolutionResult::success(*intent.item) : StringResolutionResult::needsValue();
}

AddItemIntentResponse AddItemIntentHandler::handle(const AddItemIntent& intent)
{
    TolvanCore::SnippetList* list = findList(listRepository(), intent.pinboard);
    if (list == nullptr || !intent.item)
        return { AddItemIntentResponseCode::failure };
    TolvanCore::Snippet* created
        = itemRepository().createItem({ TolvanCore::PasteboardItem::textItem(*intent.item) }, *list);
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
    const std::type_info& wanted
        = intent.type == ItemType::text ? typeid(TolvanCore::TextSnippet) : typeid(TolvanCore::LinkSnippet);
    const auto items = itemRepository().items(*list);
    for (TolvanCore::Snippet* item : *items) {
        if (typeid(*item) == wanted)
            return { GetLatestItemIntentResponseCode::success, content(*item) };
    }
    return kFailure;
}

} // namespace Tolvan
