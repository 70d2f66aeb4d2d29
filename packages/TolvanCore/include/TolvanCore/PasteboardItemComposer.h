#pragma once

#include <TolvanCore/PasteboardItem.h>
#include <TolvanCore/RestoreOptions.h>

#include <QStringList>

#include <vector>

namespace TolvanCore {

class Snippet;

// Turns stored items into the clipboard items that write them back (the
// history manager's write-back and the item list's drag), one list per
// stored item. Every outgoing item taken from a stored item loses its banned
// types and carries "org.nspasteboard.source" (the bundle identifier of the
// item's source application, zero bytes without one) and the program's own
// type (no bytes). Several stored items of which one is a text or a link
// become one combined item of all their texts instead: RTF and its plain
// text (plain text alone in plain-text mode or when no RTF can be written),
// with the program's own type and no source marker; it comes first and every
// other list is then empty.
//
// Reads the stored items, so it runs on their context's queue (the main
// thread, with the view context). Changes no stored item. Holds the items
// without owning them.
class PasteboardItemComposer final {
public:
    // Fragments of type identifiers that no outgoing item may carry.
    static const QStringList& defaultBannedTypes();

    // `bannedTypes` is defaultBannedTypes(): "com.microsoft.ole.source".
    explicit PasteboardItemComposer(std::vector<Snippet*> items);

    const std::vector<Snippet*>& items() const { return m_items; }
    const QStringList& bannedTypes() const { return m_bannedTypes; }

    // One list per stored item, in order, preceded by the combined item when
    // texts were joined; empty for no stored items.
    std::vector<std::vector<PasteboardItem>> compose(RestoreOptions options) const;

private:
    std::vector<PasteboardItem> markedContent(const Snippet& item, RestoreOptions options) const;

    std::vector<Snippet*> m_items;
    QStringList m_bannedTypes;
};

} // namespace TolvanCore
