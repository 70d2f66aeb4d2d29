#include <TolvanCore/PreparedCapture.h>

#include <TolvanCore/ColorSnippet.h>
#include <TolvanCore/LinkSnippet.h>

#include "Model/ModelSupport.h"

namespace TolvanCore {

namespace {

std::optional<SnippetContent> contentOf(ItemBuilderImpl::SnippetClass itemClass, const std::vector<PasteboardItem>& items)
{
    using SnippetClass = ItemBuilderImpl::SnippetClass;
    switch (itemClass) {
    case SnippetClass::text:
        return Snippet::contentFor<TextSnippet>(items);
    case SnippetClass::color:
        return Snippet::contentFor<ColorSnippet>(items);
    case SnippetClass::link:
        return Snippet::contentFor<LinkSnippet>(items);
    case SnippetClass::file:
        return Snippet::contentFor<FileSnippet>(items);
    case SnippetClass::image:
        return Snippet::contentFor<ImageSnippet>(items);
    case SnippetClass::snippet:
        break;
    }
    // The base checksum is the archive's hash: the archive is made once.
    auto archive = PasteboardItem::archiveList(items);
    if (!archive)
        return std::nullopt;
    return SnippetContent { Model::hashText(*archive), std::move(*archive) };
}

} // namespace

PreparedCapture PreparedCapture::prepare(std::vector<PasteboardItem> items)
{
    return prepare(std::move(items), FileSnippet::systemWorkspace());
}

PreparedCapture PreparedCapture::prepare(std::vector<PasteboardItem> items,
    std::shared_ptr<const Platform::Workspace> workspace, const FileSnippet::MeasureLimits& limits)
{
    using SnippetClass = ItemBuilderImpl::SnippetClass;
    PreparedCapture prepared;
    prepared.items = std::move(items);
    if (prepared.items.empty())
        return prepared;
    prepared.itemClass = ItemBuilderImpl::snippetClass(ItemBuilderImpl::contentType(prepared.items), prepared.items);
    prepared.content = contentOf(prepared.itemClass, prepared.items);
    // No checksum, no item: nothing more is worth deriving.
    if (!prepared.content)
        return prepared;
    switch (prepared.itemClass) {
    case SnippetClass::text:
        prepared.text = TextSnippet::measure(prepared.items);
        break;
    case SnippetClass::image:
        prepared.image = ImageSnippet::measure(prepared.items);
        break;
    case SnippetClass::file:
        prepared.files = FileSnippet::measure(FileSnippet::fileURLs(prepared.items), std::move(workspace), limits);
        break;
    case SnippetClass::color:
    case SnippetClass::link:
    case SnippetClass::snippet:
        break;
    }
    return prepared;
}

} // namespace TolvanCore
