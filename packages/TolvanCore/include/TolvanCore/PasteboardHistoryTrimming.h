#pragma once

#include <Platform/Result.h>

#include <QtGlobal>

#include <vector>

namespace Platform {
class ManagedObjectContext;
}

namespace TolvanCore {

class PasteboardHistory;
class Snippet;

// The rules of the one history list: finding or making it, its capacity, and
// taking out the items older than the capacity.
//
// Thread: the history's context queue (the main thread for the view
// context). Changes made here are automatic, never the user's: they are not
// registered for undo.

// The one history list of the store, made (identifier, localized name, the
// default capacity) and saved when the store holds none yet. A failing look-up
// answers its error and makes nothing, so a store that cannot be read never
// gets a second history.
[[nodiscard]] Platform::Result<PasteboardHistory*> fetchOrCreatePasteboardHistory(Platform::ManagedObjectContext& context);

// Stores `days` as the history's capacity, trims the history to it and
// saves both; a failed save is logged and leaves the stored capacity as it was.
void setPasteboardHistoryCapacity(PasteboardHistory& history, qint64 days);

// The history's items stamped more than `days` × 86,400 s before now; none
// for fewer than one day. An item stamped exactly at the cut-off stays.
[[nodiscard]] Platform::Result<std::vector<Snippet*>> itemsExceedingCapacity(const PasteboardHistory& history, qint64 days);

// Takes the items older than the current capacity out of the history, deletes
// those that then belong to no list and saves. Items on a pinboard stay there.
// A failed look-up changes nothing.
void removeExtraItems(PasteboardHistory& history);

} // namespace TolvanCore
