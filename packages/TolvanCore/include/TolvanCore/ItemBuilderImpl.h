#pragma once

#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/ItemBuilder.h>
#include <TolvanCore/ItemConfiguration.h>

#include <TolvanDI/Injected.h>
#include <TolvanLogging/InjectedLogger.h>

#include <Platform/Cancellable.h>
#include <Platform/LinkMetadata.h>

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace Platform {
class LinkMetadataProvider;
class ManagedObjectContext;
} // namespace Platform

namespace TolvanCore {

// The item builder of the process (the `itemBuilder` registration).
//
// Thread: main thread only (asserted), where the view context lives and the
// link-metadata provider answers. It builds on the store's view context and
// keeps no state between builds except the link fetches it started: it owns
// their cancellables until each answer arrives, so destroying the builder
// ends every fetch unanswered. An answer is written to the item on its
// context later and saved there; an item that left its context (deleted
// and saved, or its insertion undone) is left alone. The context must not be
// reset while fetches run (this system never resets the view context).
//
// Errors: a failed look-up by checksum builds nothing and is logged; the
// kinds' factories log their own refusals.
class ItemBuilderImpl final : public ItemBuilder {
public:
    enum class ItemContentType { text, images, link, files, unknown };
    // The stored class an item is made of.
    enum class SnippetClass { snippet, text, color, image, file, link };

    // The candidate types in the order that decides, each with its kind.
    static const std::vector<std::pair<QString, ItemContentType>>& contentTypeCandidates();
    // The kind of the first candidate that any of the items lists; unknown
    // when none does.
    static ItemContentType contentType(const std::vector<PasteboardItem>& items);
    // The class for the kind; text is refined into link and colour on the
    // first item only.
    static SnippetClass snippetClass(ItemContentType type, const std::vector<PasteboardItem>& items);
    // Six hexadecimal digits in either case, optionally after one "#", and
    // nothing else.
    static bool isColorCode(const QString& text);

    // The view context and the switch from the container; links are fetched
    // over the network by a provider made on the first fetch.
    ItemBuilderImpl();
    // For tests: the given context, switch and provider.
    ItemBuilderImpl(std::shared_ptr<Platform::ManagedObjectContext> context,
        std::shared_ptr<ItemConfiguration> configuration,
        std::shared_ptr<Platform::LinkMetadataProvider> linkMetadataProvider);
    ~ItemBuilderImpl() override;
    ItemBuilderImpl(const ItemBuilderImpl&) = delete;
    ItemBuilderImpl& operator=(const ItemBuilderImpl&) = delete;

    // ItemBuilder
    // Prepares the content here, on the main thread; the watcher prepares
    // on its worker queue and calls the form below.
    Snippet* buildItem(const std::vector<PasteboardItem>& items) override;
    Snippet* buildPreparedItem(PreparedCapture prepared) override;
    TextSnippet* buildTextItem(const QString& text) override;
    LinkSnippet* buildLinkItem(const QUrl& url, const std::optional<QString>& name) override;

    // Link fetches started and not answered yet.
    std::size_t pendingLinkFetchCount() const { return m_linkFetches.size(); }

private:
    Snippet* findOrMake(const PreparedCapture& prepared);
    void fetchLinkMetadata(LinkSnippet& item);
    void linkMetadataArrived(std::uint64_t fetchNumber, LinkSnippet* item,
        Platform::Result<Platform::LinkMetadata> result);
    Platform::ManagedObjectContext& context();
    Platform::LinkMetadataProvider& linkMetadataProvider();

    TolvanDI::Injected<std::shared_ptr<Platform::ManagedObjectContext>> m_managedObjectContext {
        TolvanCore::managedObjectContext
    };
    TolvanDI::Injected<std::shared_ptr<ItemConfiguration>> m_itemConfiguration { TolvanCore::itemConfiguration };
    TolvanLogging::InjectedLogger m_logger { "ItemBuilderImpl" };
    std::shared_ptr<Platform::LinkMetadataProvider> m_linkMetadataProvider;
    // Each fetch's cancellable, by fetch number, until its answer arrives.
    std::map<std::uint64_t, Platform::AnyCancellable> m_linkFetches;
    std::uint64_t m_nextFetchNumber { 1 };
};

} // namespace TolvanCore
