#pragma once

#include <TolvanApp/Shell/IntentDefinitions.h>

#include <TolvanCore/DIRegistrations.h>
#include <TolvanDI/Injected.h>

#include <memory>
#include <vector>

namespace TolvanCore {
class ItemRepository;
class ListRepository;
}

namespace Tolvan {

// The three automation calls answered from the store: one new handler per
// request. "Pinboard" means any list, the history included. Every answer is
// the failure code for a missing list, a list id that names no list, a
// missing value, an index outside the list or an item of the wanted kind
// that is not there; nothing is logged.
//
// Main thread only (the repositories work on the view context); the
// repositories are resolved on first use.
class IntentHandlerBase {
public:
    // Every list in display order, as identifier and name.
    std::vector<INPinboard> providePinboardOptions();
    // The given pinboard as it is (not looked up), or needs-value.
    static INPinboardResolutionResult resolvePinboard(const std::optional<INPinboard>& pinboard);

protected:
    IntentHandlerBase() = default;
    ~IntentHandlerBase() = default;

    TolvanCore::ListRepository& listRepository() { return **m_listRepository; }
    TolvanCore::ItemRepository& itemRepository() { return **m_itemRepository; }

private:
    TolvanDI::Injected<std::shared_ptr<TolvanCore::ListRepository>> m_listRepository { TolvanCore::listRepository };
    TolvanDI::Injected<std::shared_ptr<TolvanCore::ItemRepository>> m_itemRepository { TolvanCore::itemRepository };
};

class GetItemAtIndexIntentHandler final : public IntentHandlerBase {
public:
    static GetItemAtIndexIndexResolutionResult resolveIndex(const GetItemAtIndexIntent& intent);
    // Index 0 is the list's first item (the history's newest).
    GetItemAtIndexIntentResponse handle(const GetItemAtIndexIntent& intent);
};

class AddItemIntentHandler final : public IntentHandlerBase {
public:
    // An empty text is refused like a missing one: needs-value when
    // resolving, the failure code when handling, and nothing is stored.
    static StringResolutionResult resolveItem(const AddItemIntent& intent);
    // The text becomes a new item of the list (the item builder decides its kind).
    AddItemIntentResponse handle(const AddItemIntent& intent);
};

class GetLatestItemIntentHandler final : public IntentHandlerBase {
public:
    static ItemTypeResolutionResult resolveType(const GetLatestItemIntent& intent);
    // The first item of exactly the wanted class in the list's order: text
    // wants text items (a colour item is none), anything else link items.
    GetLatestItemIntentResponse handle(const GetLatestItemIntent& intent);
};

} // namespace Tolvan
