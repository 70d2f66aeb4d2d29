#pragma once

#include <TolvanCore/DIRegistrations.h>

#include <TolvanDI/Injected.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace TolvanCore {

class PasteboardHistory;

// The history's capacity as the settings show it: a text, a position on the
// five-stop slider (1 day … 1 year, then unlimited) and the way back from a
// position to days. Reads the history's capacity once, on the first access
// to `duration()`; setting the duration changes only this value, never the
// history.
//
// Thread: the main thread. Made wherever needed; holds the one history.
class PasteboardHistoryCapacity final {
public:
    // The history is resolved on the first read of the duration.
    PasteboardHistoryCapacity() = default;
    // Over a given history (which must outlive this value): for callers
    // that hold it already.
    explicit PasteboardHistoryCapacity(std::shared_ptr<PasteboardHistory> history);

    qint64 duration();
    void setDuration(qint64 days) { m_duration = days; }
    bool isUnlimited() { return duration() == 0; }

    // "Unlimited" for 0; days (1–6), weeks (7–29), months (30–364) or one
    // year (365) otherwise, in the locale's full units. Any other number
    // reads as whole days, so a synchronised or old value still has a text.
    QString localizedDescription();
    // From 1 to 5; 0 for a duration the slider cannot show.
    double sliderValue();

    // Days for a slider position; absent below 1 or for no number.
    static std::optional<qint64> daysForSliderValue(double value);
    // "Day", "Week", "Month", "Year" and "Forever" in the user's language.
    static const QStringList& stopLabels();

private:
    TolvanDI::Injected<std::shared_ptr<PasteboardHistory>> m_pasteboardHistory { TolvanCore::pasteboardHistory };
    std::optional<qint64> m_duration;
};

} // namespace TolvanCore
