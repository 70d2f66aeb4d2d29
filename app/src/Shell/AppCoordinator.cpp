#include <TolvanApp/Shell/AppCoordinator.h>

#include <TolvanApp/SettingsKeys.h>
#include <TolvanApp/Shell/LaunchBookkeeping.h>

#include <TolvanAccessibilityAccess/AccessibilityAccessPresenter.h>
#include <TolvanAnalytics/Analytics.h>
#include <TolvanLocalization/Localized.h>
#include <TolvanShortcut/ShortcutStorage.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/UserDefaults.h>
#include <Platform/Workspace.h>

namespace Tolvan {

namespace {

// The onboarding's screen that asks for the right to post keys: the access
// view's onboarding variant, whose every answer moves the flow on.
class AccessibilityAccessScreenFactory final : public CustomScreenFactory {
public:
    TolvanOnboarding::ScreenID screenID() const override { return TolvanOnboarding::ScreenID::macOSDirectZorir; }
    QWidget* buildView(std::shared_ptr<PresentationContext> context) override
    {
        // The view keeps the context for as long as it may answer.
        return TolvanAccessibilityAccess::makeOnboardingAccessView()(
            [context](TolvanAccessibilityAccess::EnableAccessibilityAccessResult) { context->showNextScreen(); });
    }
};

} // namespace

AppCoordinator::AppCoordinator(Environment environment)
    : m_environment(std::move(environment))
    , m_lifetime(std::make_shared<AppCoordinator*>(this))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
}

AppCoordinator::~AppCoordinator()
{
    // The monitor outlives us: no global key may run into a gone coordinator.
    m_activationShortcutObserver.cancel();
    m_tolvanStackShortcutObserver.cancel();
    if (m_activationShortcut)
        (*m_globalShortcutMonitor)->unregister(*m_activationShortcut);
    if (m_stackShortcut)
        (*m_globalShortcutMonitor)->unregister(*m_stackShortcut);
}

std::function<void()> AppCoordinator::weakAction(void (AppCoordinator::*member)())
{
    return [weakSelf = std::weak_ptr(m_lifetime), member] {
        if (const auto self = weakSelf.lock())
            ((**self).*member)();
    };
}

void AppCoordinator::start()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const bool isFirstLaunch = !Settings::read(*m_environment.defaults, Settings::lastLaunchedVersion());
    const bool isWhatsNewDue = shouldShowWhatsNew();
    observeGlobalShortcuts();
    if (isFirstLaunch) {
        (*m_initialContentBuilder)->buildInitialContent();
        presentOnboarding();
    }
    // After start-up has returned, on the main queue.
    if (isFirstLaunch) {
        m_startTask = m_environment.scheduler->scheduleOnce(Platform::Duration(0.1), weakAction(&AppCoordinator::showMainWindow));
    } else if (isWhatsNewDue && m_environment.showWhatsNew) {
        m_startTask = m_environment.scheduler->scheduleOnce(Platform::Duration(0), m_environment.showWhatsNew);
    }
    // After the onboarding, whose choice of a shortcut is registered by now.
    tellOfRefusedShortcuts();
}

void AppCoordinator::tellOfRefusedShortcuts()
{
    if (!m_environment.tellOfRefusedShortcuts)
        return;
    // With a desktop that already uses the combination, the shortcut does
    // nothing at all: without a word, Tolvan would look dead.
    const auto& monitor = **m_globalShortcutMonitor;
    std::vector<RefusedShortcut> refused;
    const auto add = [&](const std::optional<TolvanShortcut::Shortcut>& shortcut, QString title) {
        if (!shortcut)
            return;
        if (auto error = monitor.refusal(*shortcut))
            refused.push_back({ std::move(title), *shortcut, std::move(*error) });
    };
    add(m_activationShortcut, Localized::Settings::Shortcuts::activateTolvan());
    add(m_stackShortcut, Localized::Settings::Shortcuts::activateTolvanStack());
    if (!refused.empty())
        m_environment.tellOfRefusedShortcuts(refused);
}

bool AppCoordinator::shouldShowWhatsNew() const
{
    return isWhatsNewDue(Settings::read(*m_environment.defaults, Settings::lastLaunchedVersion()),
        m_environment.runningVersion);
}

void AppCoordinator::showMainWindow()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Keys typed after the activation shortcut wait for the panel; wherever
    // no window of ours is about to take the keyboard, they go on at once.
    auto& monitor = **m_globalShortcutMonitor;
    if (m_environment.hasModalWindow && m_environment.hasModalWindow()) {
        if (m_environment.activateApplication)
            m_environment.activateApplication();
        monitor.releaseTypeAhead();
        return;
    }
    if (!m_mainPanel)
        m_mainPanel = m_environment.makeMainPanel();
    m_mainPanel->showWindow();
    // The search takes them once the panel has the keyboard (at once when it
    // kept it, shown again while it slid out).
    if (QWindow* window = m_mainPanel->nativeWindow())
        monitor.passTypeAheadTo(*window);
    else
        monitor.releaseTypeAhead();
    (*m_analytics)->log(TolvanAnalytics::AnalyticsEvent::appSession());
}

void AppCoordinator::toggleMainWindow()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (m_mainPanel && m_mainPanel->isVisible()) {
        m_mainPanel->close();
        (*m_globalShortcutMonitor)->releaseTypeAhead();
        return;
    }
    showMainWindow();
}

void AppCoordinator::observeShortcut(const QString& key, std::optional<TolvanShortcut::Shortcut>& registered,
    const TolvanShortcut::GlobalShortcutMonitor::Purpose& purpose, std::function<void()> action,
    TolvanShortcut::GlobalShortcutMonitor::TypeAhead typeAhead)
{
    auto& monitor = **m_globalShortcutMonitor;
    if (registered)
        monitor.unregister(*registered);
    registered = TolvanShortcut::ShortcutStorage::get(key, *m_environment.defaults);
    if (registered)
        (void)monitor.registerShortcut(*registered, purpose, std::move(action), typeAhead);
}

void AppCoordinator::observeGlobalShortcuts()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    using TypeAhead = TolvanShortcut::GlobalShortcutMonitor::TypeAhead;
    m_activationShortcutObserver = m_environment.defaults->observe(Settings::activationShortcut().key,
        [weakSelf = std::weak_ptr(m_lifetime)](const std::optional<Platform::DefaultsValue>&) {
            if (const auto self = weakSelf.lock()) {
                AppCoordinator& coordinator = **self;
                // The panel's search takes what is typed right after it.
                // The id keeps the user's choice of keys where the desktop binds them.
                coordinator.observeShortcut(Settings::activationShortcut().key, coordinator.m_activationShortcut,
                    { QStringLiteral("activation"), Localized::Settings::Shortcuts::activateTolvan() },
                    coordinator.weakAction(&AppCoordinator::toggleMainWindow), TypeAhead::Hold);
            }
        });
    m_tolvanStackShortcutObserver = m_environment.defaults->observe(Settings::stackShortcut().key,
        [weakSelf = std::weak_ptr(m_lifetime)](const std::optional<Platform::DefaultsValue>&) {
            if (const auto self = weakSelf.lock()) {
                AppCoordinator& coordinator = **self;
                // The copy keystroke it posts goes to the window in front,
                // which keeps the keyboard.
                coordinator.observeShortcut(Settings::stackShortcut().key, coordinator.m_stackShortcut,
                    { QStringLiteral("stack"), Localized::Settings::Shortcuts::activateTolvanStack() },
                    coordinator.weakAction(&AppCoordinator::toggleTolvanStack), TypeAhead::PassOn);
            }
        });
}

void AppCoordinator::toggleTolvanStack()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // In the panel the stack's keys do nothing, as if they were not
    // registered. Asked of the window manager at the press: once another
    // window has the keyboard, the shortcut is that window's stack, even
    // while the panel is still sliding away.
    if (m_mainPanel && m_mainPanel->hasKeyboard())
        return;
    if (m_stackPanel && m_stackPanel->isVisible()) {
        m_stackPanel->close();
        return;
    }
    if (m_isOpeningStack)
        return;
    auto& accessibility = **m_accessibilityService;
    if (!accessibility.isTrusted()) {
        (void)(*m_accessibilityAccessPresenter)->presentEnableAccessibilityAccess();
        return;
    }
    // The copy goes to whatever window is in front: no Tolvan window takes the
    // focus here. A terminal copies on Ctrl+Shift+C (Ctrl+C would interrupt).
    const auto front = (*m_workspace)->frontApplication();
    TolvanAccessibilityAccess::KeystrokeTarget target { 0, front && front->isTerminalEmulator, [] { return true; } };
    // The panel opens a moment after the keystroke is posted: a window mapped
    // before the X server has delivered it could take the keystroke from the
    // window it is meant for. The copy it makes is captured later still, and
    // lands in the open panel.
    m_isOpeningStack = true;
    accessibility.postCopyKeystroke(std::move(target), [weakSelf = std::weak_ptr(m_lifetime)](Platform::Status) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        AppCoordinator& coordinator = **self;
        coordinator.m_stackOpening = coordinator.m_environment.scheduler->scheduleOnce(kStackOpeningDelay, [weakSelf] {
            if (const auto alive = weakSelf.lock()) {
                (**alive).m_isOpeningStack = false;
                (**alive).showTolvanStack();
            }
        });
    });
}

void AppCoordinator::showTolvanStack()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (m_stackPanel)
        return;
    m_stackPanel = m_environment.makeStackPanel();
    m_stackPanel->show([weakSelf = std::weak_ptr(m_lifetime)] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        // The panel may still be inside its own close: it is kept until the
        // next one closes, long after.
        (**self).m_closedStackPanel = std::move((**self).m_stackPanel);
    });
}

void AppCoordinator::presentOnboarding()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (m_environment.activateApplication)
        m_environment.activateApplication();
    OnboardingInput input;
    input.activationShortcut = Settings::read(*m_environment.defaults, Settings::activationShortcut());
    // The application's access screen joins only when access is missing.
    if (!(*m_accessibilityService)->isTrusted())
        input.additionalScreens.push_back(std::make_shared<AccessibilityAccessScreenFactory>());
    input.completion = [weakSelf = std::weak_ptr(m_lifetime)](OnboardingPresenter& presenter,
                           const OnboardingOutput& output) {
        if (const auto self = weakSelf.lock())
            (**self).completeOnboarding(presenter, output);
    };
    const std::shared_ptr<OnboardingPresenter> presenter = (*m_onboardingPresenterFactory).instantiate(std::move(input));
    presenter->present();
}

void AppCoordinator::completeOnboarding(OnboardingPresenter& presenter, const OnboardingOutput& output)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (m_environment.setOpenAtLogin)
        (void)m_environment.setOpenAtLogin(output.openAtLoginIsEnabled());
    // A choice equal to what is in effect is not written: a registered
    // default stays a default (and follows a later build's default).
    auto& defaults = *m_environment.defaults;
    if (Settings::read(defaults, Settings::enableSync()) != output.iCloudSyncIsEnabled()
        || !defaults.value(Settings::enableSync().key))
        Settings::write(defaults, Settings::enableSync(), output.iCloudSyncIsEnabled());
    if (Settings::read(defaults, Settings::activationShortcut()) != output.activationShortcut())
        Settings::write(defaults, Settings::activationShortcut(), output.activationShortcut());
    presenter.close();
}

} // namespace Tolvan
