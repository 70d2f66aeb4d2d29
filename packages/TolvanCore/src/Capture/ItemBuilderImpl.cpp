#include <TolvanCore/ItemBuilderImpl.h>

#include <TolvanCore/ColorSnippet.h>
#include <TolvanCore/Fetchable.h>
#include <TolvanCore/FileSnippet.h>
#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/PreparedCapture.h>
#include <TolvanCore/Snippet.h>
#include <TolvanCore/TextSnippet.h>

#include "Model/ModelSupport.h"

#include <Platform/Fatal.h>
#include <Platform/LinkMetadataProvider.h>
#include <Platform/LinkMetadataProviderImpl.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/ManagedObjectContext.h>

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace TolvanCore {

namespace {

Snippet* makeItem(const PreparedCapture& prepared, Platform::ManagedObjectContext& context)
{
    using SnippetClass = ItemBuilderImpl::SnippetClass;
    const SnippetContent& content = *prepared.content;
    switch (prepared.itemClass) {
    case SnippetClass::text:
        if (!prepared.text) {
            Model::logError("TextSnippet", "Unexpected pasteboard content for TextSnippet");
            return nullptr;
        }
        return TextSnippet::make(content, *prepared.text, context);
    case SnippetClass::image:
        if (!prepared.image) {
            Model::logError("ImageSnippet", "Error generating preview");
            return nullptr;
        }
        return ImageSnippet::make(content, *prepared.image, context);
    case SnippetClass::file:
        if (!prepared.files)
            return nullptr;
        return FileSnippet::make(content, *prepared.files, context, *FileSnippet::systemWorkspace());
    case SnippetClass::color:
        return ColorSnippet::make(prepared.items, context);
    case SnippetClass::link:
        return LinkSnippet::make(prepared.items, context);
    case SnippetClass::snippet:
        break;
    }
    return Snippet::make(prepared.items, context);
}

} // namespace

const std::vector<std::pair<QString, ItemBuilderImpl::ItemContentType>>& ItemBuilderImpl::contentTypeCandidates()
{
    static const std::vector<std::pair<QString, ItemContentType>> candidates {
        { QStringLiteral("public.file-url"), ItemContentType::files },
        { QStringLiteral("public.rtf"), ItemContentType::text },
        { QStringLiteral("public.png"), ItemContentType::images },
        { QStringLiteral("public.jpeg"), ItemContentType::images },
        { QStringLiteral("public.tiff"), ItemContentType::images },
        { QStringLiteral("com.apple.icns"), ItemContentType::images },
        { QStringLiteral("public.url"), ItemContentType::link },
        { QStringLiteral("public.utf8-plain-text"), ItemContentType::text },
        { QStringLiteral("public.plain-text"), ItemContentType::text },
        { QStringLiteral("public.text"), ItemContentType::text },
        // Last: a page's picture or link is copied with HTML beside it (an
        // <img> or <a> element), and is still a picture or a link.
        { QStringLiteral("public.html"), ItemContentType::text },
    };
    return candidates;
}

ItemBuilderImpl::ItemContentType ItemBuilderImpl::contentType(const std::vector<PasteboardItem>& items)
{
    // The whole content counts, not its first item: a picture offered as
    // the second item still makes the content a picture.
    QSet<QString> listed;
    for (const PasteboardItem& item : items) {
        for (const QString& type : item.types())
            listed.insert(type);
    }
    for (const auto& [type, kind] : contentTypeCandidates()) {
        if (listed.contains(type))
            return kind;
    }
    return ItemContentType::unknown;
}

ItemBuilderImpl::SnippetClass ItemBuilderImpl::snippetClass(ItemContentType type, const std::vector<PasteboardItem>& items)
{
    switch (type) {
    case ItemContentType::images:
        return SnippetClass::image;
    case ItemContentType::link:
        return SnippetClass::link;
    case ItemContentType::files:
        return SnippetClass::file;
    case ItemContentType::unknown:
        return SnippetClass::snippet;
    case ItemContentType::text:
        break;
    }
    if (items.empty())
        return SnippetClass::text;
    const PasteboardItem& first = items.front();
    // RTF outranks the URL type, so a link copied as rich text arrives here.
    if (first.url())
        return SnippetClass::link;
    // A colour code is at most seven ASCII characters: longer text is never
    // converted to be matched.
    const std::optional<QByteArray> bytes = first.plainTextBytes();
    if (bytes && bytes->size() <= 7 && isColorCode(QString::fromUtf8(*bytes)))
        return SnippetClass::color;
    return SnippetClass::text;
}

bool ItemBuilderImpl::isColorCode(const QString& text)
{
    // Anchored as a whole: a plain "$" would also accept a trailing line feed.
    static const QRegularExpression colorCode(QRegularExpression::anchoredPattern(QStringLiteral("#?([A-Fa-f0-9]{6})")));
    return colorCode.match(text).hasMatch();
}

ItemBuilderImpl::ItemBuilderImpl() = default;

ItemBuilderImpl::ItemBuilderImpl(std::shared_ptr<Platform::ManagedObjectContext> context,
    std::shared_ptr<ItemConfiguration> configuration, std::shared_ptr<Platform::LinkMetadataProvider> linkMetadataProvider)
    : m_linkMetadataProvider(std::move(linkMetadataProvider))
{
    m_managedObjectContext.setWrappedValue(std::move(context));
    m_itemConfiguration.setWrappedValue(std::move(configuration));
}

// The fetches' cancellables go first, so no answer reaches a builder that is gone.
ItemBuilderImpl::~ItemBuilderImpl() { m_linkFetches.clear(); }

Snippet* ItemBuilderImpl::buildItem(const std::vector<PasteboardItem>& items)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (items.empty())
        return nullptr;
    return buildPreparedItem(PreparedCapture::prepare(items));
}

Snippet* ItemBuilderImpl::buildPreparedItem(PreparedCapture prepared)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (prepared.items.empty())
        return nullptr;
    Snippet* item = findOrMake(prepared);
    if (auto* link = dynamic_cast<LinkSnippet*>(item); link && m_itemConfiguration->isLinkPreviewsEnabled())
        fetchLinkMetadata(*link);
    return item;
}

Snippet* ItemBuilderImpl::findOrMake(const PreparedCapture& prepared)
{
    if (!prepared.content) {
        // The copy is dropped: the reason tells the user's report apart
        // from a fault of ours.
        m_logger->warning("Unexpected pasteboard content checksum: the copy is not stored, "
            + prepared.missingContentReason);
        return nullptr;
    }
    // The Result form: a store that cannot answer must not get a duplicate.
    const std::map<std::string, Platform::Value> byChecksum { { "checksum", prepared.content->checksum } };
    Platform::Result<Snippet*> found = Fetchable<Snippet>::fetchFirstResult(context(), byChecksum);
    if (!found) {
        m_logger->error("Error looking up an item by checksum, " + found.error().description());
        return nullptr;
    }
    if (*found)
        return *found;
    Snippet* made = nullptr;
    context().performAndWait([&] { made = makeItem(prepared, context()); });
    return made;
}

TextSnippet* ItemBuilderImpl::buildTextItem(const QString& text)
{
    TextSnippet* made = nullptr;
    context().performAndWait([&] { made = TextSnippet::make(text, context()); });
    return made;
}

LinkSnippet* ItemBuilderImpl::buildLinkItem(const QUrl& url, const std::optional<QString>& name)
{
    LinkSnippet* made = nullptr;
    context().performAndWait([&] { made = LinkSnippet::make({ PasteboardItem::linkItem(url, name) }, context()); });
    return made;
}

void ItemBuilderImpl::fetchLinkMetadata(LinkSnippet& item)
{
    const std::optional<QUrl> url = item.url();
    if (!url)
        return;
    const std::uint64_t fetchNumber = m_nextFetchNumber++;
    // The completion runs only while its cancellable is kept here, so it
    // never outlives the builder.
    Platform::AnyCancellable fetch = linkMetadataProvider().fetchMetadata(*url,
        [this, fetchNumber, item = &item](Platform::Result<Platform::LinkMetadata> result) {
            linkMetadataArrived(fetchNumber, item, std::move(result));
        });
    m_linkFetches.emplace(fetchNumber, std::move(fetch));
}

void ItemBuilderImpl::linkMetadataArrived(std::uint64_t fetchNumber, LinkSnippet* item,
    Platform::Result<Platform::LinkMetadata> result)
{
    m_linkFetches.erase(fetchNumber);
    if (!result)
        return;
    // The item pointer is good while its context lives; a context that is
    // gone, or an item that left it or is being deleted, takes no answer.
    std::weak_ptr<Platform::ManagedObjectContext> weakContext = *m_managedObjectContext;
    if (weakContext.expired() || item->managedObjectContext() == nullptr || item->isDeleted())
        return;
    item->managedObjectContext()->perform([weakContext, item, metadata = std::move(*result)] {
        const std::shared_ptr<Platform::ManagedObjectContext> alive = weakContext.lock();
        Platform::ManagedObjectContext* itemContext = alive ? item->managedObjectContext() : nullptr;
        if (itemContext == nullptr || item->isDeleted())
            return;
        // A value the page does not have clears the stored one.
        item->setUrlName(metadata.title);
        item->setIcon(metadata.icon);
        item->setImage(metadata.image);
        // The item keeps its former metadata; the page is not asked again.
        if (const Platform::Status saved = saveIfNeeded(*itemContext); !saved)
            TolvanLogging::InjectedLogger { "ItemBuilderImpl" }->error(
                "The link's metadata was not saved: " + saved.error().description());
    });
}

Platform::ManagedObjectContext& ItemBuilderImpl::context()
{
    const std::shared_ptr<Platform::ManagedObjectContext>& context = *m_managedObjectContext;
    if (!context)
        Platform::fatalError("ItemBuilderImpl has no managed object context");
    return *context;
}

Platform::LinkMetadataProvider& ItemBuilderImpl::linkMetadataProvider()
{
    // Made on first use, on the main thread, where its network access lives.
    if (!m_linkMetadataProvider)
        m_linkMetadataProvider = std::make_shared<Platform::LinkMetadataProviderImpl>();
    return *m_linkMetadataProvider;
}

} // namespace TolvanCore
