#pragma once

#include <TolvanApp/Settings/SettingsPane.h>
#include <TolvanApp/Settings/ShortcutsSettingsViewModel.h>

#include <QPointer>
#include <QWidget>

#include <memory>

#include <Platform/Cancellable.h>

#include <QMessageBox>

class QComboBox;
class QLabel;

namespace TolvanShortcut {
class ShortcutRecorderButton;
}

class QPushButton;

namespace Tolvan {

// The Shortcuts pane. Its item never changes. Main thread only; owns its
// model.
class ShortcutsSettingsPane final : public SettingsPane {
public:
    explicit ShortcutsSettingsPane(SettingsEnvironment environment);

    ShortcutsSettingsViewModel& viewModel() { return *m_viewModel; }

    // SettingsPane
    SettingsPaneID id() const override { return SettingsPaneID::Shortcuts; }
    SidebarItem sidebarItem() const override { return m_sidebarItem; }
    QWidget* makeView() override;

private:
    SidebarItem m_sidebarItem;
    std::unique_ptr<ShortcutsSettingsViewModel> m_viewModel;
};

// The Shortcuts pane's view: four recorders and the two modifier pickers
// (borderless pop-ups reading "Ctrl", "Shift", ...). A global shortcut that
// the other one already has is refused with an alert, and its recorder is
// made again on the stored value. Under a global shortcut that does nothing
// (the desktop refused it) a line with a warning sign says so.
//
// Main thread only. Owned by whoever shows it.
class ShortcutsSettingsView final : public QWidget {
public:
    enum class Recorder { Activation, Stack, NextPinboard, PreviousPinboard };

    explicit ShortcutsSettingsView(ShortcutsSettingsViewModel& viewModel, QWidget* parent = nullptr);

    TolvanShortcut::ShortcutRecorderButton* recorder(Recorder which) const;
    QComboBox* quickZorirPicker() const { return m_quickZorir; }
    QComboBox* plainTextPicker() const { return m_plainText; }
    // The refusal alert while it is open.
    QMessageBox* alert() const { return m_alert; }
    // The line that says a global shortcut does not work, shown only then;
    // null for the pinboard shortcuts.
    QLabel* problemLabel(Recorder which) const;
    // The line that says which keys the desktop bound, shown only where it
    // binds them; null for the pinboard shortcuts.
    QLabel* bindingLabel(Recorder which) const;
    // Where no portal binds them in a Wayland session: what to bind, and
    // the commands ready to copy; null elsewhere.
    QLabel* desktopGuideLabel() const { return m_guideText; }
    QLabel* desktopGuideCommands() const { return m_guideCommands; }
    QPushButton* copyCommandsButton() const { return m_copyCommands; }
    // Opens the desktop's own shortcut dialog; null where it has none.
    QPushButton* configureInDesktopButton() const { return m_configure; }

private:
    QWidget* makeDesktopGuide(const ShortcutsSettingsViewModel::DesktopBindingGuide& guide);
    QWidget* makeRecorder(Recorder which);
    // The row of a global shortcut with its problem line under it.
    QWidget* makeGlobalRow(Recorder which, const QString& title,
        const Platform::Published<std::optional<QString>>& problem,
        const Platform::Published<std::optional<QString>>& binding);
    void installRecorder(Recorder which);
    void detected(Recorder which, const TolvanShortcut::Shortcut& shortcut);
    // The user cleared the recorder: the shortcut is stored as none.
    void cleared(Recorder which);
    QComboBox* makePicker(const std::vector<TolvanShortcut::ModifierFlags>& options,
        const Platform::Published<TolvanShortcut::ModifierFlags>& value,
        void (ShortcutsSettingsViewModel::*setter)(TolvanShortcut::ModifierFlags));

    ShortcutsSettingsViewModel& m_viewModel;
    QWidget* m_holders[4] {};
    QPointer<TolvanShortcut::ShortcutRecorderButton> m_recorders[4];
    QComboBox* m_quickZorir { nullptr };
    QComboBox* m_plainText { nullptr };
    QPointer<QMessageBox> m_alert;
    QLabel* m_problemLabels[2] {};
    QLabel* m_bindingLabels[2] {};
    QLabel* m_guideText { nullptr };
    QLabel* m_guideCommands { nullptr };
    QPushButton* m_copyCommands { nullptr };
    QPushButton* m_configure { nullptr };
    Platform::CancellableSet m_cancellables;
};

} // namespace Tolvan
