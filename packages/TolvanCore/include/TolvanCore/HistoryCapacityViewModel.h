#pragma once

#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/HistoryCapacityItem.h>
#include <TolvanCore/PasteboardHistoryCapacity.h>

#include <TolvanDI/Injected.h>

#include <Platform/Published.h>

#include <QtGlobal>

#include <memory>

namespace TolvanCore {

class PasteboardHistory;

// The duration the history-capacity slider edits, and the rule for handing
// it to the history: a longer (or equal) duration is applied at once, a
// shorter one that would take items out of the history waits for the user's
// answer to the reduction alert.
//
// Thread: the main thread. Owned by its slider; the item it writes belongs to
// the screen and must outlive it. Reads the history's capacity once, at the
// first use of the edited duration.
class HistoryCapacityViewModel final {
public:
    explicit HistoryCapacityViewModel(Platform::Published<HistoryCapacityItem>& item);
    HistoryCapacityViewModel(const HistoryCapacityViewModel&) = delete;
    HistoryCapacityViewModel& operator=(const HistoryCapacityViewModel&) = delete;

    // The edited duration; the history itself changes only through commit
    // and apply.
    PasteboardHistoryCapacity& historyCapacity() { return m_historyCapacity; }
    Platform::Published<HistoryCapacityItem>& item() { return m_item; }
    // True while the reduction alert should be on screen; whoever shows it
    // sets it back to false when it is dismissed.
    Platform::Published<bool>& showReduceCapacityAlert() { return m_showReduceCapacityAlert; }

    // Edits the duration and writes the matching item; the history is not touched.
    void setDuration(qint64 days);

    // Applies the edited duration when no item of the history is older than
    // it; otherwise raises the reduction alert and changes nothing.
    void commit();
    // The alert's Delete: applies the edited duration, which takes the older
    // items out of the history and deletes those on no pinboard.
    void apply();
    // The alert's Cancel: the edited duration and the item go back to the
    // history's capacity.
    void revert();

private:
    void publishItem();

    Platform::Published<HistoryCapacityItem>& m_item;
    TolvanDI::Injected<std::shared_ptr<PasteboardHistory>> m_pasteboardHistory { TolvanCore::pasteboardHistory };
    PasteboardHistoryCapacity m_historyCapacity;
    Platform::Published<bool> m_showReduceCapacityAlert { false };
};

} // namespace TolvanCore
