#pragma once

#include <TolvanApp/SelfInvalidatingTimer.h>

#include <TolvanUI/LayerBackedView.h>

#include <Platform/Color.h>
#include <Platform/Scheduler.h>
#include <Platform/Value.h>

#include <optional>

class QLabel;

namespace TolvanCore {
class ItemDateFormatter;
}

namespace Tolvan {

// A card's copy date as relative text ("5 minutes ago", or "5 min" when
// compact), with the absolute date as its tool tip, rendered again every
// 30 seconds for as long as the label exists and whenever it comes into
// view. All labels share one date formatter.
//
// Main thread only; an ordinary child widget, owned by its header. The
// clock and scheduler must outlive it. Its refresh timer is held in a
// SelfInvalidatingTimer, so a released label never refreshes.
class ItemCellDateLabel final : public TolvanUI::LayerBackedView {
    Q_OBJECT
public:
    static constexpr double kRefreshInterval = 30.0;

    ItemCellDateLabel(Platform::Clock& clock, Platform::Scheduler& scheduler, QWidget* parent = nullptr);
    ~ItemCellDateLabel() override;

    Platform::Timestamp date() const { return m_date; }
    // A different date renders at once; the same date does nothing once a
    // date was rendered.
    void setDate(Platform::Timestamp date);
    bool isCompact() const { return m_isCompact; }
    // Only stores the flag: the header renders the text before changing it.
    void setIsCompact(bool compact) { m_isCompact = compact; }

    // Renders the text and tool tip of `date` and restarts the timer.
    void refresh(Platform::Timestamp date, bool compact);

    void setTextColor(const Platform::Color& color);
    const Platform::Color& textColor() const { return m_textColor; }

    QLabel& textField() const { return *m_textField; }
    QString text() const;

    // The one formatter every card's date uses, made on first use.
    static const TolvanCore::ItemDateFormatter& sharedFormatter();

    // The text's own size: the header's labels view measures it while the
    // window's layout engine solves, so it must not ask that engine.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;

private:
    void applyTextColor();

    Platform::Clock& m_clock;
    Platform::Scheduler& m_scheduler;
    bool m_isCompact { false };
    bool m_hasRendered { false };
    Platform::Timestamp m_date;
    Platform::Color m_textColor;
    QLabel* m_textField;
    std::optional<SelfInvalidatingTimer> m_updateTimer;
};

} // namespace Tolvan
