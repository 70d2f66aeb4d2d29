#include <TolvanCore/HistoryCapacityViewModel.h>

#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryTrimming.h>

namespace TolvanCore {

HistoryCapacityViewModel::HistoryCapacityViewModel(Platform::Published<HistoryCapacityItem>& item)
    : m_item(item)
{
}

void HistoryCapacityViewModel::setDuration(qint64 days)
{
    m_historyCapacity.setDuration(days);
    publishItem();
}

void HistoryCapacityViewModel::commit()
{
    const qint64 days = m_historyCapacity.duration();
    auto older = itemsExceedingCapacity(**m_pasteboardHistory, days);
    // A history that cannot say which items are older asks too: applying
    // blindly could delete items the user was never warned about.
    if (!older || !older->empty()) {
        m_showReduceCapacityAlert = true;
        return;
    }
    setPasteboardHistoryCapacity(**m_pasteboardHistory, days);
}

void HistoryCapacityViewModel::apply()
{
    setPasteboardHistoryCapacity(**m_pasteboardHistory, m_historyCapacity.duration());
}

void HistoryCapacityViewModel::revert()
{
    m_historyCapacity.setDuration((*m_pasteboardHistory)->capacity());
    publishItem();
}

void HistoryCapacityViewModel::publishItem() { m_item = HistoryCapacityItem::describing(m_historyCapacity); }

} // namespace TolvanCore
