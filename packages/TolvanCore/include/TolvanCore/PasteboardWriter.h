#pragma once

#include <TolvanCore/PasteboardItem.h>

#include <Platform/Result.h>
#include <Platform/SystemPasteboardItem.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace Platform {
class Pasteboard;
}

namespace TolvanCore {

class Snippet;

// Error codes of writing composed items (Error::code within ErrorDomain::PasteboardWriter).
enum class PasteboardWriterErrorCode : int {
    EmptyContent = 2501, // no item holds any bytes beyond the source marker and the program's own type
};
constexpr Platform::ErrorDomain errorDomainOf(PasteboardWriterErrorCode)
{
    return Platform::ErrorDomain::PasteboardWriter;
}

// Offers composed clipboard items to the platform: one dragged stored item's
// items, with the item-identifier type by which our own drop targets find
// it; and, for a write-back, the whole composition to the general pasteboard.
//
// A writer is made only with its item and its composed items (no default
// constructor) and holds the item without owning it; it is asked on the main
// thread during a drag, while the item's context lives.
class PasteboardWriter final {
public:
    // The error code of a write whose content reads as empty.
    static constexpr PasteboardWriterErrorCode kEmptyContentErrorCode = PasteboardWriterErrorCode::EmptyContent;

    PasteboardWriter(Snippet& item, std::vector<PasteboardItem> pasteboardItems);

    Snippet& item() const { return *m_item; }
    const std::vector<PasteboardItem>& pasteboardItems() const { return m_pasteboardItems; }

    // Every type of every item, item after item, repeats kept, then the
    // item-identifier type last.
    QStringList writableTypes() const;
    // For the item-identifier type the URI of the item's stored object, as
    // UTF-8 text; else the bytes of the first item that holds the type;
    // absent when none does.
    std::optional<QByteArray> pasteboardPropertyList(const QString& type) const;

    // The composed lists as the platform's outgoing items, in order. Fails
    // with kEmptyContentErrorCode when no item holds any bytes beyond the
    // source marker and the program's own type: such a write would only
    // clear what the user has on the clipboard.
    [[nodiscard]] static Platform::Result<std::vector<Platform::SystemPasteboardItem>> systemPasteboardItems(
        const std::vector<std::vector<PasteboardItem>>& composed);
    // Writes the composed lists to the pasteboard in one change and gives
    // the change count after it. Content that reads as empty fails as above
    // and leaves the clipboard untouched; the caller reports it.
    [[nodiscard]] static Platform::Result<std::int64_t> write(const std::vector<std::vector<PasteboardItem>>& composed,
        Platform::Pasteboard& pasteboard);

private:
    Snippet* m_item;
    std::vector<PasteboardItem> m_pasteboardItems;
};

} // namespace TolvanCore
