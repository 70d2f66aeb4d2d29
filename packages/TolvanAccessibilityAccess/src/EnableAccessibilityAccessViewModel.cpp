#include <TolvanAccessibilityAccess/EnableAccessibilityAccessViewModel.h>

#include <TolvanAccessibilityAccess/DIRegistrations.h>
#include <TolvanAccessibilityAccess/SessionType.h>

#include <TolvanAnalytics/DIRegistrations.h>
#include <TolvanPlatform/URL.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/WindowPresentation.h>

#include <QApplication>
#include <QWidget>

namespace TolvanAccessibilityAccess {

std::string EnableAccessibilityAccessViewModel::description(Configuration configuration)
{
    return configuration == Configuration::Onboarding ? "onboarding" : "regular";
}

EnableAccessibilityAccessViewModel::EnableAccessibilityAccessViewModel(Configuration configuration,
    Completion completion, Platform::Scheduler& scheduler)
    : m_accessibilityService(TolvanAccessibilityAccess::accessibilityService)
    , m_analytics(TolvanAnalytics::analytics)
    , m_router(TolvanAccessibilityAccess::urlRoute)
    , m_frontApplications(TolvanAccessibilityAccess::frontApplications)
    , m_configuration(configuration)
    , m_completion(std::move(completion))
    , m_scheduler(scheduler)
    , m_isX11SessionRequired(isNativeWaylandSession())
    , m_self(std::make_shared<EnableAccessibilityAccessViewModel*>(this))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_isDesktopConsent = m_accessibilityService->isDesktopConsentNeeded();
    if (m_isDesktopConsent)
        m_isX11SessionRequired = false;
    isAccessRequested = m_accessibilityService->isPostEventAccessDecided();
}

EnableAccessibilityAccessViewModel::~EnableAccessibilityAccessViewModel()
{
    m_self.reset();
    m_cancellables.clear();
    m_timers.clear();
}

void EnableAccessibilityAccessViewModel::onAppear()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    std::weak_ptr<EnableAccessibilityAccessViewModel*> weakSelf = m_self;
    // The subscription is stored before its first value is handled, so that
    // a grant seen at once ends it like any later one.
    m_isSubscribing = true;
    m_cancellables.insert(m_accessibilityService->trustStatusPublisher().sink([weakSelf](const bool& isTrusted) {
        if (const auto self = weakSelf.lock()) {
            if ((*self)->m_isSubscribing)
                (*self)->m_earlyTrust = isTrusted;
            else
                (*self)->handleTrust(isTrusted);
        }
    }));
    m_isSubscribing = false;
    if (const auto early = std::exchange(m_earlyTrust, std::nullopt))
        handleTrust(*early);

    m_cancellables.insert(m_frontApplications->frontApplicationPublisher().sink(
        [weakSelf](const std::optional<Platform::RunningApplication>& application) {
            const auto self = weakSelf.lock();
            if (!self || !application)
                return;
            const QString identifier = application->bundleIdentifier;
            (*self)->m_logger->info("Frontmost application: "
                + (identifier.isEmpty() ? std::string("Unknown") : identifier.toStdString()));
            // Window levels mean nothing to an X11 window manager: the modal
            // window is left where it is.
        }));

    sendEvent("enable_accessibility_access_presented");
}

void EnableAccessibilityAccessViewModel::handleTrust(bool isTrusted)
{
    m_logger->debug("Checking Accessibility Access...");
    if (!isTrusted || m_isGranted)
        return;
    m_logger->info("Accessibility Access granted");
    m_cancellables.clear();
    accessGranted();
}

void EnableAccessibilityAccessViewModel::accessGranted()
{
    m_isGranted = true;
    sendEvent("enable_accessibility_access_success");
    isAccessEnabled = true;
    // A grant seen as the screen first shows comes before its window has
    // become the modal one: the window is looked for on the next turn.
    after(Platform::Duration(0), [](EnableAccessibilityAccessViewModel& self) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // The window manager draws the close button and cannot be asked to
        // drop it; close requests are ignored instead.
        if (self.m_configuration == Configuration::Regular)
            Platform::redirectCloseRequests(*modal, {});
        Platform::showAndActivate(*modal);
    });
    after(kSuccessDelay, [](EnableAccessibilityAccessViewModel& self) {
        self.complete(EnableAccessibilityAccessResult::Success);
    });
}

void EnableAccessibilityAccessViewModel::primaryAction()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    sendEvent("enable_accessibility_access_initiated");
    if (m_isDesktopConsent || !m_accessibilityService->isPostEventAccessDecided()) {
        m_logger->info("Reuqesting Accessibility Access");
        m_accessibilityService->requestAccess();
        after(Platform::Duration(0), [](EnableAccessibilityAccessViewModel& self) { self.isAccessRequested = true; });
        return;
    }
    // No desktop has a settings pane that grants this: the help page says
    // what to do instead.
    m_logger->info("Opening the help page in place of System Settings");
    m_router->open(TolvanPlatform::URL::cantZorirToOtherAppsHelp());
    after(kIssueDelay, [](EnableAccessibilityAccessViewModel& self) { self.isPotentialIssueDetected = true; });
}

void EnableAccessibilityAccessViewModel::skip()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    sendEvent("enable_accessibility_access_cancelled");
    m_cancellables.clear();
    complete(EnableAccessibilityAccessResult::Cancel);
}

void EnableAccessibilityAccessViewModel::reportIssue()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    sendEvent("enable_accessibility_access_issue");
    m_router->open(TolvanPlatform::URL::cantZorirToOtherAppsHelp());
}

void EnableAccessibilityAccessViewModel::complete(EnableAccessibilityAccessResult result)
{
    if (std::exchange(m_hasCompleted, true))
        return;
    if (m_completion)
        m_completion(result);
}

void EnableAccessibilityAccessViewModel::sendEvent(const char* name)
{
    m_analytics->log({ name, { { "configuration", TolvanAnalytics::AnalyticsPropertyValue(description(m_configuration)) } } });
}

void EnableAccessibilityAccessViewModel::after(Platform::Duration delay,
    std::function<void(EnableAccessibilityAccessViewModel&)> step)
{
    std::weak_ptr<EnableAccessibilityAccessViewModel*> weakSelf = m_self;
    m_timers.push_back(m_scheduler.scheduleOnce(delay, [weakSelf, step = std::move(step)] {
        if (const auto self = weakSelf.lock())
            step(**self);
    }));
}

} // namespace TolvanAccessibilityAccess
