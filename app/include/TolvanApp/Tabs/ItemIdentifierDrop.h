#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

class QDropEvent;
class QMimeData;

namespace Tolvan {

// What a tab accepts as dropped items: the object URIs of stored items,
// carried under the item-identifier type, one per line (the last line may
// end in a newline). Parsed strictly: valid UTF-8, at most kMaxItems lines,
// each a well-formed absolute URI of printable ASCII without spaces; any
// line that is not makes the whole payload refused, so a mangled drag moves
// nothing rather than part of it. None for a refused or empty payload.
inline constexpr int kMaxDroppedItems = 10000;
std::optional<QStringList> parseItemIdentifiers(const QByteArray& payload);

// Whether the drag carries item identifiers and started in this process: a
// drag from another program (whose mime data anyone can forge) is refused
// however well-formed its payload.
bool isOwnItemDrag(const QDropEvent& event);

// The identifiers of an own item drag; none for any other drag.
std::optional<QStringList> droppedItemIdentifiers(const QDropEvent& event);

} // namespace Tolvan
