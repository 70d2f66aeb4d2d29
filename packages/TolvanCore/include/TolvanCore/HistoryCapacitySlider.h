#pragma once

#include <TolvanCore/HistoryCapacityItem.h>
#include <TolvanCore/HistoryCapacityViewModel.h>

#include <Platform/Cancellable.h>
#include <Platform/Published.h>

#include <QPointer>
#include <QWidget>

class QLabel;
class QMessageBox;

namespace TolvanCore {

class HistoryCapacityTrackingSlider;

// How long the history keeps items, as one slider of five stops (day, week,
// month, year, for ever) with the chosen duration beside it. Moving the knob
// changes the shown duration at once and snaps it to the nearest duration
// the slider can set; letting go applies it to the history. When that would
// take items out of the history, a modal warning asks first: Delete applies
// it, Cancel puts the slider back to the history's capacity.
//
// The screen owns `item` (start it from `HistoryCapacityItem::current()`)
// and `isSelected` (true while the user moves the knob); both must outlive
// the control. The stop labels under the ticks are the screen's.
//
// Thread: the main thread. A Qt child of its parent.
class HistoryCapacitySlider final : public QWidget {
    Q_OBJECT

public:
    // Whether the chosen duration shows beside the slider; a screen that
    // shows it elsewhere (under the ticks) leaves it out.
    enum class DurationLabel { Shown, Hidden };

    HistoryCapacitySlider(Platform::Published<HistoryCapacityItem>& item, Platform::Published<bool>& isSelected,
        QWidget* parent = nullptr, DurationLabel durationLabel = DurationLabel::Shown);
    ~HistoryCapacitySlider() override;

    HistoryCapacityViewModel& viewModel() { return m_viewModel; }

private:
    void sliderValueChanged();
    void trackingChanged(bool isTracking);
    void showReduceCapacityAlert();
    void alertFinished(bool applies);

    HistoryCapacityViewModel m_viewModel;
    Platform::Published<bool>& m_isSelected;
    HistoryCapacityTrackingSlider* m_slider;
    QLabel* m_durationLabel;
    QPointer<QMessageBox> m_alert;
    Platform::AnyCancellable m_itemSubscription;
    Platform::AnyCancellable m_alertSubscription;
};

} // namespace TolvanCore
