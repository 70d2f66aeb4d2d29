#pragma once

#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/InitialContentBuilder.h>

#include <TolvanDI/Injected.h>
#include <TolvanLogging/InjectedLogger.h>

#include <memory>

namespace Platform {
class ManagedObjectContext;
}

namespace TolvanCore {

class Application;
class InitialContent;
class ItemRepository;
class ListRepository;
class PasteboardHistory;
class SnippetList;

// Builds the first-run content through the list and item repositories, on the
// view context. An item the repository cannot make is skipped; the rest is
// still made. The link items get their pictures from the core resources
// (":/TolvanCore.bundle/<image>.png"); a missing picture leaves the item
// without one. A pinboard the store cannot save means no first-run content
// this time.
//
// Thread: the main thread. Its services are resolved on first use.
class InitialContentBuilderImpl final : public InitialContentBuilder {
public:
    // The first-run pinboard's identifier, in place of a generated one.
    static constexpr const char* kPinboardIdentifier = "useful_links";

    InitialContentBuilderImpl() = default;
    InitialContentBuilderImpl(const InitialContentBuilderImpl&) = delete;
    InitialContentBuilderImpl& operator=(const InitialContentBuilderImpl&) = delete;

    // InitialContentBuilder
    void buildInitialContent() override;

private:
    void createItem(const InitialContent& content, SnippetList& list, Application* source);

    TolvanDI::Injected<std::shared_ptr<Platform::ManagedObjectContext>> m_managedObjectContext { TolvanCore::managedObjectContext };
    TolvanDI::Injected<std::shared_ptr<ListRepository>> m_listRepository { TolvanCore::listRepository };
    TolvanDI::Injected<std::shared_ptr<ItemRepository>> m_itemRepository { TolvanCore::itemRepository };
    TolvanDI::Injected<std::shared_ptr<PasteboardHistory>> m_pasteboardHistory { TolvanCore::pasteboardHistory };
    TolvanLogging::InjectedLogger m_logger { "InitialContentBuilderImpl" };
};

} // namespace TolvanCore
