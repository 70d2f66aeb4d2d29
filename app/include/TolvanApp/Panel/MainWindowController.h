#pragma once

#include <TolvanApp/Panel/MainViewModel.h>

#include <Platform/Published.h>
#include <Platform/Scheduler.h>
#include <Platform/UserDefaults.h>

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class QScreen;
class QWidget;

namespace Platform {
class UndoManager;
}

namespace Tolvan {

class ClosedStateManager;
class MainView;
class MainWindow;

// The one controller of the panel. `showWindow` slides the panel up across
// the bottom of the screen under the pointer (0.15 s) and takes the keyboard,
// remembering the window that had it; `close` slides it down (0.2 s) and
// gives the keyboard back. Without a compositor both happen at once. The
// published `isVisible` turns true when the slide-in has ended and false when
// the slide-out has ended. The panel closes when it loses the keyboard,
// unless one of our modal or window-modal dialogs is up.
//
// Main thread only. Made once by the application coordinator and kept for
// the life of the process; owns the window, the main view and its model,
// and the closed-state manager. `close` while the slide-out runs, or while
// hidden, does nothing; so does `showWindow` without a screen.
class MainWindowController final : public QObject {
    Q_OBJECT
public:
    static constexpr double kSlideInDuration = 0.15;
    static constexpr double kSlideOutDuration = 0.2;

    struct Options {
        MainViewModel::Options model;
        // The main scheduler when null (the closed state's 10-s reset).
        Platform::Scheduler* scheduler { nullptr };
        // The standard defaults when null (the frame string).
        std::shared_ptr<Platform::UserDefaults> defaults;
        // The store's undo manager when null.
        std::shared_ptr<Platform::UndoManager> undoManager;
        // Platform::hasCompositor when empty.
        std::function<bool()> hasCompositor;
        // The screen under the pointer when empty.
        std::function<QScreen*()> screen;
        // The application's activation when empty: shows and focuses the
        // window, remembering the window that had the keyboard.
        std::function<void(QWidget&)> activate;
        // The application's activation when empty: gives the keyboard back to
        // the remembered window.
        std::function<void()> deactivate;
        // The application's activation when empty: after the panel hid
        // without the keyboard, gives it back to the remembered window when
        // no window has it.
        std::function<void()> giveFocusBackIfLost;
        // The application's activation when empty: whether the window
        // manager names the window active now.
        std::function<bool(QWidget&)> isActive;
    };

    MainWindowController();
    explicit MainWindowController(Options options);
    ~MainWindowController() override;

    void showWindow();
    void close();

    // True from the end of the slide-in to the end of the slide-out.
    Platform::Published<bool> isVisible { false };
    bool isClosing() const { return m_closing; }
    // Whether the window is on screen now (sliding included).
    bool isWindowVisible() const;
    // Whether it is on screen with the keyboard, as the window manager says
    // now: Qt learns of a focus change only as it reads the events.
    bool hasKeyboard() const;

    MainWindow& window() const { return *m_window; }
    MainView& mainView() const { return *m_mainView; }
    MainViewModel& mainViewModel() const { return *m_mainViewModel; }
    ClosedStateManager& closedStateManager() const { return *m_closedStateManager; }
    Platform::UndoManager& undoManager() const { return *m_undoManager; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resignKeyCheck();
    void screenCheck();
    void finishClosing();
    void windowDidHide();

    Options m_options;
    std::shared_ptr<Platform::UndoManager> m_undoManager;
    std::unique_ptr<MainViewModel> m_mainViewModel;
    MainWindow* m_window { nullptr };
    MainView* m_mainView { nullptr };
    QPointer<QWidget> m_resizeHandle;
    std::unique_ptr<ClosedStateManager> m_closedStateManager;
    QPointer<QScreen> m_originalScreen;
    bool m_closing { false };
    // Whether the keyboard goes back to the remembered window when the
    // slide-out ends (not when the user clicked into another window).
    bool m_givesFocusBack { false };
    bool m_finishingClose { false };
    // Counts slides, so the completion of one that a later show or close
    // replaced does nothing.
    std::uint64_t m_slideGeneration { 0 };
};

} // namespace Tolvan
