#pragma once

#include <TolvanShortcut/ShortcutRecorderViewModel.h>

#include <Platform/Cancellable.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QWindow>

#include <memory>
#include <optional>



namespace TolvanShortcut {

// How a recorder title reads on Linux: the held modifiers by their Linux
// names, Super first and then as Qt orders them (Super, Ctrl, Alt, Shift),
// each followed by "+", then the key's name ("Super+Shift+V"; "Ctrl+" while
// only Ctrl is held). Keys the shortcut model names by a symbol read as Qt
// names them ("Return", "Esc", "Left").
QString shownText(const ShortcutRecorderViewModel::Title& title);

// The button with which the user sets a keyboard shortcut: a painted
// 120 × 24 rounded button showing the current shortcut, which starts
// recording when clicked and cancels it when clicked again, with a small
// remove button at its top right while a shortcut is set. A taken
// combination shows a window-modal alert with the explanation and "OK".
//
// While it records, its window holds the keyboard: a combination that
// another program (the desktop, the window manager) has grabbed would
// otherwise go to that program, and the recorder would wait on the
// modifiers with no word. Recording gives up when the window stops being
// the active one, which lets the keyboard go with it.
//
// Main thread only. A widget owned by its parent; it owns its view model,
// made once from the constructor's arguments, so recording ends (and the
// event monitor and the keyboard go) with the button.
class ShortcutRecorderButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QSize kSize { 120, 24 };
    static constexpr int kRemoveButtonSide = 24;

    ShortcutRecorderButton(std::optional<Shortcut> shortcut, ShortcutRecorderViewModel::OnDetect onDetect,
        QWidget* parent = nullptr);
    ~ShortcutRecorderButton() override;

    ShortcutRecorderViewModel& viewModel() { return *m_viewModel; }
    QString labelText() const;
    QAbstractButton* removeButton() const { return m_removeButton; }
    // The alert while one is shown.
    QMessageBox* alert() const { return m_alert; }

    QSize sizeHint() const override { return kSize; }
    // Whether its window holds the keyboard for the recording.
    bool holdsKeyboard() const { return m_keyboardWindow != nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void stateChanged();
    void errorChanged(const std::optional<ShortcutValidatorError>& error);
    void alertFinished();
    void holdKeyboard(bool hold);
    void windowActivationChanged(bool isActive);

    std::unique_ptr<ShortcutRecorderViewModel> m_viewModel;
    QAbstractButton* m_removeButton { nullptr };
    QPointer<QMessageBox> m_alert;
    // The window whose keyboard grab the recording holds.
    QPointer<QWindow> m_keyboardWindow;
    Platform::CancellableSet m_cancellables;
};

} // namespace TolvanShortcut
