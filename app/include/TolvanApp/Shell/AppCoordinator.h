#pragma once

#include <TolvanApp/DIRegistrations.h>
#include <TolvanApp/SemanticVersion.h>
#include <TolvanApp/Shell/OnboardingServices.h>
#include <TolvanApp/Shell/SoundFeedback.h>

#include <TolvanAccessibilityAccess/AccessibilityService.h>
#include <TolvanAccessibilityAccess/DIRegistrations.h>
#include <TolvanAnalytics/DIRegistrations.h>
#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/InitialContentBuilder.h>
#include <TolvanDI/Injected.h>
#include <TolvanShortcut/DIRegistrations.h>
#include <TolvanShortcut/GlobalShortcutMonitor.h>

#include <Platform/Cancellable.h>
#include <Platform/Result.h>
#include <Platform/Scheduler.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWindow;

namespace Platform {
class UserDefaults;
}

namespace Tolvan {

class SoundFeedback;

// The main panel as the coordinator drives it: shown and hidden by the
// panel itself.
class MainPanelControl {
public:
    virtual ~MainPanelControl() = default;
    virtual void showWindow() = 0;
    virtual void close() = 0;
    virtual bool isVisible() const = 0;
    // Whether the panel is on screen and the window manager names it the
    // active window now.
    virtual bool hasKeyboard() const = 0;
    // The window that takes the keyboard as the panel shows; null before the
    // first show.
    virtual QWindow* nativeWindow() const = 0;
};

// An open stack panel as the coordinator drives it.
class StackPanelControl {
public:
    virtual ~StackPanelControl() = default;
    // Shows the panel; `onClosed` runs once when its window has closed, by
    // any path.
    virtual void show(std::function<void()> onClosed) = 0;
    virtual bool isVisible() const = 0;
    virtual void close() = 0;
};

// Owns the long-lived windows and wires the global entry points to them: the
// activation shortcut and the tray's click toggle the main panel, the stack
// shortcut the stack panel (copying the front application's selection
// first); it follows both shortcut settings, greets a first launch
// (first-run content, onboarding, the panel 0.1 s later) and opens the
// what's-new window when it is due.
//
// Main thread only; one instance, owned by the application delegate. The
// keys typed right after the activation shortcut wait for the panel and go
// to its search. The stack shortcut stays registered while the main panel
// shows, and does nothing while the panel has the keyboard: a grab dropped
// while the panel shows would let the combination through to another window
// whenever that window had the keyboard before the panel had slid out (the
// user clicked it, say), typing its letter there. A global shortcut that
// cannot be grabbed at start (another program holds it) is told to the user
// once, when start-up is over; the monitor logs every refusal and keeps it
// for the Shortcuts pane to show.
class AppCoordinator {
public:
    // A global shortcut the desktop did not give Tolvan.
    struct RefusedShortcut {
        // The title of its setting ("Activate Tolvan").
        QString title;
        TolvanShortcut::Shortcut shortcut;
        Platform::Error error;
    };

    struct Environment {
        std::shared_ptr<Platform::UserDefaults> defaults;
        Platform::Scheduler* scheduler { &Platform::Scheduler::main() };
        // The running program's version, for the what's-new rule.
        SemanticVersion runningVersion;
        // Makes the main panel on its first show.
        std::function<std::unique_ptr<MainPanelControl>()> makeMainPanel;
        // Makes a stack panel each time one opens.
        std::function<std::unique_ptr<StackPanelControl>()> makeStackPanel;
        // Opens the what's-new window (the router's route).
        std::function<void()> showWhatsNew;
        // Switches opening at login on or off.
        std::function<Platform::Status(bool)> setOpenAtLogin;
        // Whether a modal window is up; then a show only brings it forward.
        std::function<bool()> hasModalWindow;
        // Brings the application's own windows forward.
        std::function<void()> activateApplication;
        // Kept for the life of the coordinator.
        std::unique_ptr<SoundFeedback> soundFeedback;
        // Tells the user of the global shortcuts refused at start, each in
        // the order of the Shortcuts pane; called once at most.
        std::function<void(const std::vector<RefusedShortcut>&)> tellOfRefusedShortcuts;
    };

    // From the stack shortcut's posted copy keystroke to its panel.
    static constexpr Platform::Duration kStackOpeningDelay { 0.1 };

    explicit AppCoordinator(Environment environment);
    ~AppCoordinator();
    AppCoordinator(const AppCoordinator&) = delete;
    AppCoordinator& operator=(const AppCoordinator&) = delete;

    // The start-up sequence; called once before the running version is stored.
    void start();

    void showMainWindow();
    void toggleMainWindow();
    bool shouldShowWhatsNew() const;

    void observeGlobalShortcuts();
    void toggleTolvanStack();
    void showTolvanStack();
    void presentOnboarding();
    void completeOnboarding(OnboardingPresenter& presenter, const OnboardingOutput& output);

    // The open stack panel; null while none is open.
    StackPanelControl* stackPanel() const { return m_stackPanel.get(); }
    MainPanelControl* mainPanel() const { return m_mainPanel.get(); }

private:
    void tellOfRefusedShortcuts();
    void observeShortcut(const QString& key, std::optional<TolvanShortcut::Shortcut>& registered,
        const TolvanShortcut::GlobalShortcutMonitor::Purpose& purpose, std::function<void()> action,
        TolvanShortcut::GlobalShortcutMonitor::TypeAhead typeAhead);
    std::function<void()> weakAction(void (AppCoordinator::*member)());

    Environment m_environment;
    std::unique_ptr<MainPanelControl> m_mainPanel;
    std::unique_ptr<StackPanelControl> m_stackPanel;
    std::unique_ptr<StackPanelControl> m_closedStackPanel;
    // From the stack shortcut's copy keystroke until its panel shows.
    bool m_isOpeningStack { false };
    TolvanDI::Injected<std::shared_ptr<TolvanAccessibilityAccess::AccessibilityService>> m_accessibilityService {
        TolvanAccessibilityAccess::accessibilityService
    };
    TolvanDI::Injected<std::shared_ptr<TolvanAnalytics::Analytics>> m_analytics { TolvanAnalytics::analytics };
    TolvanDI::Injected<std::shared_ptr<TolvanShortcut::GlobalShortcutMonitor>> m_globalShortcutMonitor {
        TolvanShortcut::globalShortcutMonitor
    };
    TolvanDI::Injected<std::shared_ptr<TolvanCore::InitialContentBuilder>> m_initialContentBuilder {
        TolvanCore::initialContentBuilder
    };
    TolvanDI::Injected<OnboardingPresenterFactory> m_onboardingPresenterFactory { onboardingPresenterFactory };
    TolvanDI::Injected<std::shared_ptr<TolvanAccessibilityAccess::AccessibilityAccessPresenter>>
        m_accessibilityAccessPresenter { accessibilityAccessPresenter };
    TolvanDI::Injected<std::shared_ptr<Platform::Workspace>> m_workspace { TolvanCore::workspace };
    // What each observation registered last, so that a change unregisters it.
    std::optional<TolvanShortcut::Shortcut> m_activationShortcut;
    std::optional<TolvanShortcut::Shortcut> m_stackShortcut;
    Platform::AnyCancellable m_activationShortcutObserver;
    Platform::AnyCancellable m_tolvanStackShortcutObserver;
    std::unique_ptr<Platform::TimerHandle> m_startTask;
    std::unique_ptr<Platform::TimerHandle> m_stackOpening;
    // Lives exactly as long as this object; actions and timers hold it weakly.
    std::shared_ptr<AppCoordinator*> m_lifetime;
};

} // namespace Tolvan
