/*
 * Turns a capacity into its display text and unlimited flag; current() starts from a fresh
 * capacity, so edits held in another one do not show.
 */
#include <TolvanCore/HistoryCapacityItem.h>

#include <TolvanCore/PasteboardHistoryCapacity.h>

namespace TolvanCore {

HistoryCapacityItem HistoryCapacityItem::current()
{
    PasteboardHistoryCapacity capacity;
    return describing(capacity);
}

HistoryCapacityItem HistoryCapacityItem::describing(PasteboardHistoryCapacity& capacity)
{
    return { .localizedStringValue = capacity.localizedDescription(), .isUnlimited = capacity.isUnlimited() };
}

} // namespace TolvanCore
