#include "Migration/V6TextPreviewMigrationPolicy.h"

#include "Migration/MigrationPolicySupport.h"

#include <TolvanCore/PasteboardItem.h>
#include <TolvanCore/TextSnippet.h>

#include <Platform/AttributedString.h>
#include <Platform/ManagedObject.h>

namespace TolvanCore {

Platform::Status V6TextPreviewMigrationPolicy::createDestinationInstances(Platform::ManagedObject& source,
    const Platform::EntityMapping& mapping, Platform::MigrationManager& manager)
{
    auto made = Migration::requireDefaultDestination(*this, source, mapping, manager);
    TOLVAN_TRY(made);
    const std::optional<Platform::AttributedString> preview = source.transformedValue<Platform::AttributedString>("preview");
    const qint64 length = source.integerValue("textLength").value_or(0);
    // Checked before the content is read: a long text's is never decoded.
    if (!preview || length <= 0 || length > TextSnippet::kPreviewLength)
        return {};
    const Platform::ManagedObject* content = source.object("data");
    const std::vector<PasteboardItem> items
        = content ? PasteboardItem::unarchiveList(content->bytesValue("pasteboardItems").value_or(QByteArray()))
                  : std::vector<PasteboardItem> {};
    if (TextSnippet::isContentsOwnPreview(preview, length, items))
        (*made)->setValue("preview", Platform::Value());
    return {};
}

} // namespace TolvanCore
