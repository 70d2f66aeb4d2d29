#pragma once

#include <QString>

namespace TolvanCore {

class PasteboardHistoryCapacity;

// What the screens show beside the history-capacity slider.
struct HistoryCapacityItem {
    QString localizedStringValue;
    // The history keeps items for ever (a duration of 0 days).
    bool isUnlimited { false };

    // The item of the history's capacity as it is now. Main thread: reads the
    // one history through the container.
    static HistoryCapacityItem current();
    // The item of a duration being edited.
    static HistoryCapacityItem describing(PasteboardHistoryCapacity& capacity);

    bool operator==(const HistoryCapacityItem&) const = default;
};

} // namespace TolvanCore
