#pragma once

#include <TolvanAccessibilityAccess/AccessibilityService.h>
#include <TolvanAccessibilityAccess/FrontApplications.h>

#include <TolvanAnalytics/Analytics.h>
#include <TolvanLogging/InjectedLogger.h>
#include <TolvanRouting/URLRoute.h>

#include <Platform/Cancellable.h>
#include <Platform/Published.h>
#include <Platform/Scheduler.h>

#include <TolvanDI/Injected.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TolvanAccessibilityAccess {

enum class EnableAccessibilityAccessResult {
    Success,
    Cancel,
};

// Walks the user through enabling direct zorir, watches for the grant and
// reports the outcome once. On Linux the grant is an X11 session whose server
// takes posted keys: there is nothing to request and no settings pane to
// open, so post-event access counts as decided from the start and the main
// button opens the help page. In a native Wayland session the screen says
// that an X11 session is needed.
//
// Main thread only. Owned by its view's owner (the presenter or onboarding).
// Every timer and subscription holds it weakly and ends with it. The
// completion runs at most once: a later change of trust calls nothing.
class EnableAccessibilityAccessViewModel final {
public:
    enum class Configuration {
        Onboarding,
        Regular,
    };
    // "onboarding" or "regular": the analytics property "configuration".
    static std::string description(Configuration configuration);

    using Completion = std::function<void(EnableAccessibilityAccessResult)>;

    static constexpr Platform::Duration kSuccessDelay { 1.0 };
    static constexpr Platform::Duration kIssueDelay { 3.0 };

    EnableAccessibilityAccessViewModel(Configuration configuration, Completion completion,
        Platform::Scheduler& scheduler = Platform::Scheduler::main());
    ~EnableAccessibilityAccessViewModel();
    EnableAccessibilityAccessViewModel(const EnableAccessibilityAccessViewModel&) = delete;
    EnableAccessibilityAccessViewModel& operator=(const EnableAccessibilityAccessViewModel&) = delete;

    Platform::Published<bool> isAccessRequested { false };
    Platform::Published<bool> isAccessEnabled { false };
    Platform::Published<bool> isPotentialIssueDetected { false };

    Configuration configuration() const { return m_configuration; }
    // Direct zorir cannot work in this session at all (native Wayland).
    bool isX11SessionRequired() const { return m_isX11SessionRequired; }
    // The desktop's consent dialog is what grants it (its RemoteDesktop
    // portal, in a Wayland session): the main button shows that dialog,
    // again after a refusal.
    bool isDesktopConsent() const { return m_isDesktopConsent; }

    void onAppear();
    void primaryAction();
    void skip();
    void reportIssue();

private:
    void handleTrust(bool isTrusted);
    void accessGranted();
    void complete(EnableAccessibilityAccessResult result);
    void sendEvent(const char* name);
    void after(Platform::Duration delay, std::function<void(EnableAccessibilityAccessViewModel&)> step);

    TolvanDI::Injected<std::shared_ptr<AccessibilityService>> m_accessibilityService;
    TolvanDI::Injected<std::shared_ptr<TolvanAnalytics::Analytics>> m_analytics;
    TolvanDI::Injected<std::shared_ptr<TolvanRouting::URLRoute>> m_router;
    TolvanDI::Injected<std::shared_ptr<FrontApplications>> m_frontApplications;
    TolvanLogging::InjectedLogger m_logger { "EnableAccessibilityAccessViewModel" };
    Configuration m_configuration;
    Completion m_completion;
    Platform::Scheduler& m_scheduler;
    bool m_isX11SessionRequired { false };
    bool m_isDesktopConsent { false };
    bool m_hasCompleted { false };
    bool m_isGranted { false };
    // While the trust subscription is being made: a value that arrives then
    // waits here until the subscription is stored.
    bool m_isSubscribing { false };
    std::optional<bool> m_earlyTrust;
    Platform::CancellableSet m_cancellables;
    std::vector<std::unique_ptr<Platform::TimerHandle>> m_timers;
    std::shared_ptr<EnableAccessibilityAccessViewModel*> m_self;
};

} // namespace TolvanAccessibilityAccess
