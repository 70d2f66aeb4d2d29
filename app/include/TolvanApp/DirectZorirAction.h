#pragma once

#include <TolvanApp/CopyAction.h>
#include <TolvanApp/DIRegistrations.h>

#include <TolvanAccessibilityAccess/AccessibilityAccessPresenter.h>
#include <TolvanAccessibilityAccess/AccessibilityService.h>
#include <TolvanAccessibilityAccess/DIRegistrations.h>
#include <TolvanDI/Injected.h>
#include <TolvanRouting/Router.h>

#include <Platform/Scheduler.h>
#include <Platform/UserDefaults.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Tolvan {

// Pastes items into the window the user works in without taking the focus
// from it (the stack panel never holds it): 0.15 s after perform, writes the
// items, then types the zorir keystroke into that window through the
// application's one paste sequence (the window confirmed active, the user's
// modifier keys waited out, Ctrl+Shift+V in terminals), then runs the
// completion. Without the right to post keys it asks the user through the
// shared access screens instead and copies at most. It does not read the
// direct-zorir setting: its caller decides that.
//
// Main thread only. The scheduled step holds the action until the keystroke
// is over (share it through shared_ptr). A write that did not reach the
// clipboard posts no keystroke; a keystroke that could not be typed (the
// window never became active, or is gone) leaves the items on the clipboard
// and shows "Copied", as a copy would. The completion runs in every case
// once the step is over, unless the application's activation went away
// first. The scheduler must outlive the action's scheduled step.
class DirectZorirAction final
    : public CopyAction
    , public std::enable_shared_from_this<DirectZorirAction> {
public:
    static constexpr Platform::Duration kDelay { 0.15 };

    // `defaults` holds the direct-zorir setting the do-not-ask answer turns off.
    static std::shared_ptr<DirectZorirAction> make(TolvanCore::RestoreOptions options,
        std::shared_ptr<Platform::UserDefaults> defaults, Platform::Scheduler& scheduler = Platform::Scheduler::main());

    TolvanAccessibilityAccess::AccessibilityService& accessibilityService();
    TolvanRouting::Router& router();

    void perform(const std::vector<TolvanCore::Snippet*>& items, std::function<void()> completion) override;

private:
    DirectZorirAction(TolvanCore::RestoreOptions options, std::shared_ptr<Platform::UserDefaults> defaults,
        Platform::Scheduler& scheduler);

    void zorir(int step, const std::vector<TolvanCore::Snippet*>& items, const std::function<void()>& completion);

    std::shared_ptr<Platform::UserDefaults> m_defaults;
    Platform::Scheduler& m_scheduler;
    // The scheduled steps not yet run, by number; each step drops its own.
    std::map<int, std::unique_ptr<Platform::TimerHandle>> m_steps;
    int m_nextStep { 0 };
    TolvanDI::Injected<std::shared_ptr<TolvanAccessibilityAccess::AccessibilityService>> m_accessibilityService {
        TolvanAccessibilityAccess::accessibilityService
    };
    TolvanDI::Injected<std::shared_ptr<TolvanRouting::Router>> m_router { Tolvan::router };
    TolvanDI::Injected<std::shared_ptr<ApplicationActivation>> m_activation { Tolvan::applicationActivation };
    TolvanDI::Injected<std::shared_ptr<TolvanAccessibilityAccess::AccessibilityAccessPresenter>> m_presenter {
        Tolvan::accessibilityAccessPresenter
    };
};

} // namespace Tolvan
