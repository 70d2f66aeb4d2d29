#pragma once

#include <TolvanOnboarding/SetupViewModel.h>

#include <TolvanCore/HistoryCapacityItem.h>
#include <TolvanDI/DI.h>

#include <Platform/Cancellable.h>
#include <Platform/Published.h>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QPushButton;

namespace TolvanShortcut {
class ShortcutRecorderButton;
}

namespace TolvanOnboarding {

class HeaderView;

// The quick-setup screen: the header, one 400-wide box of four rows (login
// start, sync, activation shortcut, history retention) and Continue (also
// Return). Tab moves through the rows' controls in order, then Continue.
// While the view model holds an availability error, a window-modal alert
// offers one button, "Disable Sync" (default and Escape).
//
// Main thread only. Keeps its view model; the slider and the capacity item
// it edits live as long as the view.
class SetupView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxWidth = 400;
    static constexpr int kCapacityWidth = 96;
    static constexpr int kButtonMinimumWidth = 128;

    // What tests replace: the history's capacity now, and the slider.
    struct Environment {
        std::function<TolvanCore::HistoryCapacityItem()> currentHistoryCapacity;
        std::function<QWidget*(Platform::Published<TolvanCore::HistoryCapacityItem>&, Platform::Published<bool>&)>
            makeHistorySlider;
    };

    SetupView(std::shared_ptr<SetupViewModel> viewModel, Environment environment = {}, QWidget* parent = nullptr);
    ~SetupView() override;

    SetupViewModel& viewModel() { return *m_viewModel; }
    HeaderView* header() const { return m_header; }
    QAbstractButton* openAtLoginSwitch() const { return m_openAtLogin; }
    QAbstractButton* syncSwitch() const { return m_sync; }
    TolvanShortcut::ShortcutRecorderButton* recorder() const { return m_recorder; }
    QWidget* historySlider() const { return m_slider; }
    QLabel* capacityLabel() const { return m_capacityLabel; }
    // Shown only for a capacity without limit; carries the tooltip.
    QWidget* unlimitedWarning() const { return m_unlimitedWarning; }
    QPushButton* continueButton() const { return m_continue; }
    // One per row, in order: its divider, or null for the last row's none.
    const std::vector<QWidget*>& dividers() const { return m_dividers; }
    QMessageBox* alert() const { return m_alert; }
    Platform::Published<TolvanCore::HistoryCapacityItem>& historyCapacityItem() { return m_historyCapacityItem; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeBox(Environment& environment);
    QWidget* makeCapacityControl(Environment& environment);
    void availabilityErrorChanged(bool hasError);
    void showCapacity(const TolvanCore::HistoryCapacityItem& item);

    std::shared_ptr<SetupViewModel> m_viewModel;
    Platform::Published<TolvanCore::HistoryCapacityItem> m_historyCapacityItem;
    Platform::Published<bool> m_isSliderSelected { false };
    HeaderView* m_header { nullptr };
    QAbstractButton* m_openAtLogin { nullptr };
    QAbstractButton* m_sync { nullptr };
    TolvanShortcut::ShortcutRecorderButton* m_recorder { nullptr };
    QWidget* m_slider { nullptr };
    QLabel* m_capacityLabel { nullptr };
    QWidget* m_unlimitedWarning { nullptr };
    QPushButton* m_continue { nullptr };
    std::vector<QWidget*> m_dividers;
    QPointer<QMessageBox> m_alert;
    Platform::CancellableSet m_subscriptions;
};

// The setup screen's environment in the flow: the real history and slider;
// tests replace them.
SetupView::Environment onboardingSetupEnvironment(const TolvanDI::DI&);

} // namespace TolvanOnboarding
