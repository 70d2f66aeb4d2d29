#pragma once

#include <TolvanCore/PasteboardItem.h>

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace TolvanCore {

class LinkSnippet;
struct PreparedCapture;
class Snippet;
class TextSnippet;

// Turns clipboard content into one stored item on the store's view context.
// Every result belongs to that context; null means no item (empty content,
// no checksum, a store error or content the kind's factory refused). No
// operation sets a timestamp, a title, a source application or a list, and
// none saves: the caller places the item and saves.
class ItemBuilder {
public:
    virtual ~ItemBuilder() = default;

    // The stored item with the content's checksum when there is one,
    // unchanged; else a new item of the content's kind.
    virtual Snippet* buildItem(const std::vector<PasteboardItem>& items) = 0;
    // The same from content prepared off the main thread
    // (PreparedCapture::prepare): only the look-up and the inserts are left.
    virtual Snippet* buildPreparedItem(PreparedCapture prepared) = 0;
    // A new text item holding the text.
    virtual TextSnippet* buildTextItem(const QString& text) = 0;
    // A new link item of the address and its name.
    virtual LinkSnippet* buildLinkItem(const QUrl& url, const std::optional<QString>& name) = 0;
};

} // namespace TolvanCore
