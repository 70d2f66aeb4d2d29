#pragma once

#include <TolvanApp/Settings/GeneralSettingsViewModel.h>
#include <TolvanApp/Settings/SettingsPane.h>

#include <TolvanCore/HistoryCapacityItem.h>

#include <QPointer>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QLabel;
#include <QMessageBox>
class QRadioButton;

namespace TolvanUI {
class SwitchToggle;
}

namespace Tolvan {

// The General pane: its item carries the warning badge while direct zorir is
// chosen but not allowed. Its stream emits, on a later main turn, only when
// that badge really changes. Main thread only; owns its view model.
class GeneralSettingsPane final : public SettingsPane {
public:
    explicit GeneralSettingsPane(SettingsEnvironment environment);

    GeneralSettingsViewModel& viewModel() { return *m_viewModel; }

    // SettingsPane
    SettingsPaneID id() const override { return SettingsPaneID::General; }
    SidebarItem sidebarItem() const override;
    Platform::Publisher<SidebarItem> sidebarItemPublisher() const override;
    QWidget* makeView() override;

private:
    SettingsEnvironment m_environment;
    std::shared_ptr<GeneralSettingsViewModel> m_viewModel;
};

// The General pane's view: the application switches, where picked items go
// (with the access request while it is needed) and the history box with its
// erase button and confirmation. Its own state (the alert, the slider's
// values) starts afresh with every view.
//
// Main thread only. Owned by whoever shows it; follows the model through
// subscriptions that end with it.
class GeneralSettingsView final : public QWidget {
public:
    GeneralSettingsView(GeneralSettingsViewModel& viewModel, const SettingsEnvironment& environment,
        QWidget* parent = nullptr);
    ~GeneralSettingsView() override;

    TolvanUI::SwitchToggle* openAtLoginToggle() const { return m_openAtLogin; }
    TolvanUI::SwitchToggle* syncToggle() const { return m_sync; }
    QLabel* syncStatusLabel() const { return m_syncStatus; }
    TolvanUI::SwitchToggle* statusIconToggle() const { return m_statusIcon; }
    TolvanUI::SwitchToggle* soundEffectsToggle() const { return m_soundEffects; }
    QRadioButton* activeAppOption() const { return m_activeApp; }
    QRadioButton* clipboardOption() const { return m_clipboard; }
    QAbstractButton* accessRequestButton() const { return m_accessRequest; }
    QAbstractButton* plainTextCheckBox() const { return m_plainText; }
    QLabel* illustration() const { return m_illustration; }
    QString illustrationName() const { return m_illustrationName; }
    QAbstractButton* eraseButton() const { return m_erase; }
    // The erase confirmation while it is open.
    QMessageBox* eraseAlert() const { return m_eraseAlert; }
    QWidget* unlimitedWarning() const { return m_unlimitedWarning; }

private:
    QWidget* makeApplicationBox();
    QWidget* makeZorirBox();
    QWidget* makeHistoryBox(const SettingsEnvironment& environment);
    void showEraseAlert();
    void refreshZorirDestination();
    void refreshHistoryScale();

    GeneralSettingsViewModel& m_viewModel;
    Platform::Published<TolvanCore::HistoryCapacityItem> m_historyCapacityItem;
    Platform::Published<bool> m_isHistorySliderSelected { false };

    TolvanUI::SwitchToggle* m_openAtLogin { nullptr };
    TolvanUI::SwitchToggle* m_sync { nullptr };
    QLabel* m_syncStatus { nullptr };
    TolvanUI::SwitchToggle* m_statusIcon { nullptr };
    TolvanUI::SwitchToggle* m_soundEffects { nullptr };
    QRadioButton* m_activeApp { nullptr };
    QRadioButton* m_clipboard { nullptr };
    QAbstractButton* m_accessRequest { nullptr };
    QAbstractButton* m_plainText { nullptr };
    QLabel* m_illustration { nullptr };
    QString m_illustrationName;
    QWidget* m_stopLabels { nullptr };
    QLabel* m_chosenCapacity { nullptr };
    QWidget* m_unlimitedWarning { nullptr };
    QAbstractButton* m_erase { nullptr };
    QPointer<QMessageBox> m_eraseAlert;
    Platform::CancellableSet m_cancellables;
};

} // namespace Tolvan
