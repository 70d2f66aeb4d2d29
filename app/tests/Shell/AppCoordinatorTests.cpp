#include <TolvanApp/Shell/AppCoordinator.h>

#include <TolvanApp/RegisteredDefaults.h>
#include <TolvanApp/SettingsKeys.h>

#include "ShellTestSupport.h"

#include <TolvanCore/InitialContentBuilder.h>
#include <TolvanDI/DI.h>

#include <Platform/UserDefaultsImpl.h>

#include <FakeClock.h>
#include <FakeWorkspace.h>
#include <ManualScheduler.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Tolvan {
namespace {

using ShellTesting::EventLog;
using testing::ElementsAre;
using TolvanShortcut::Shortcut;
using TypeAhead = TolvanShortcut::GlobalShortcutMonitor::TypeAhead;

const Shortcut kActivation { Settings::kKeyCodeV, Settings::kGlobalShortcutModifiers };
const Shortcut kStack { Settings::kKeyCodeC, Settings::kGlobalShortcutModifiers };
const std::string kActivationText = ShellTesting::describe(kActivation);
const std::string kStackText = ShellTesting::describe(kStack);

class LoggingInitialContent final : public TolvanCore::InitialContentBuilder {
public:
    explicit LoggingInitialContent(EventLog& log)
        : m_log(log)
    {
    }
    void buildInitialContent() override { m_log.push_back("initial content"); }

private:
    EventLog& m_log;
};

// Notes what it was given; completes when the test says so.
class RecordingOnboarding final : public OnboardingPresenter {
public:
    RecordingOnboarding(OnboardingInput given, EventLog& log)
        : input(std::move(given))
        , m_log(log)
    {
    }
    void present() override
    {
        std::string screens;
        for (const auto& screen : input.additionalScreens)
            screens += " " + TolvanOnboarding::rawValue(screen->screenID()).toStdString();
        m_log.push_back("onboarding" + screens);
    }
    void close() override { m_log.push_back("onboarding close"); }
    OnboardingInput input;

private:
    EventLog& m_log;
};

class AppCoordinatorTest : public testing::Test {
protected:
    template<typename Body>
    void withCoordinator(Body&& body)
    {
        TolvanDI::DI::withMocks([&] {
            using TolvanDI::DI;
            DI::mock(TolvanShortcut::globalShortcutMonitor,
                [this]() -> std::shared_ptr<TolvanShortcut::GlobalShortcutMonitor> { return monitor; });
            DI::mock(TolvanAnalytics::analytics, [this]() -> std::shared_ptr<TolvanAnalytics::Analytics> {
                return std::make_shared<ShellTesting::RecordingAnalytics>(log);
            });
            DI::mock(TolvanAccessibilityAccess::accessibilityService,
                [this]() -> std::shared_ptr<TolvanAccessibilityAccess::AccessibilityService> { return accessibility; });
            DI::mock(accessibilityAccessPresenter,
                [this]() -> std::shared_ptr<TolvanAccessibilityAccess::AccessibilityAccessPresenter> {
                    return std::make_shared<ShellTesting::LoggingAccessPresenter>(log);
                });
            DI::mock(TolvanCore::initialContentBuilder, [this]() -> std::shared_ptr<TolvanCore::InitialContentBuilder> {
                return std::make_shared<LoggingInitialContent>(log);
            });
            DI::mock(TolvanCore::workspace, [this]() -> std::shared_ptr<Platform::Workspace> { return workspace; });
            DI::mock(onboardingPresenterFactory, [this] {
                return OnboardingPresenterFactory { [this](OnboardingInput input) -> std::shared_ptr<OnboardingPresenter> {
                    onboarding = std::make_shared<RecordingOnboarding>(std::move(input), log);
                    return onboarding;
                } };
            });
            AppCoordinator coordinator(environment());
            body(coordinator);
        });
    }

    AppCoordinator::Environment environment()
    {
        AppCoordinator::Environment made;
        made.defaults = defaults;
        made.scheduler = &scheduler;
        made.runningVersion = running;
        made.makeMainPanel = [this] { return std::make_unique<ShellTesting::FakeMainPanel>(log); };
        made.makeStackPanel = [this] { return std::make_unique<ShellTesting::FakeStackPanel>(log); };
        made.showWhatsNew = [this] { log.push_back("whats new"); };
        made.setOpenAtLogin = [this](bool on) -> Platform::Status {
            log.push_back(on ? "login item on" : "login item off");
            return {};
        };
        made.hasModalWindow = [this] { return hasModalWindow; };
        made.activateApplication = [this] { log.push_back("activate"); };
        made.tellOfRefusedShortcuts = [this](const std::vector<AppCoordinator::RefusedShortcut>& refused) {
            std::string told = "told of";
            for (const auto& entry : refused)
                told += " " + entry.title.toStdString() + " " + ShellTesting::describe(entry.shortcut);
            log.push_back(told);
        };
        return made;
    }

    void storeVersion(const char* text) { Settings::write(*defaults, Settings::lastLaunchedVersion(), *SemanticVersion::parse(text)); }

    EventLog log;
    Platform::FakeClock clock;
    Platform::ManualScheduler scheduler { clock };
    SemanticVersion running = *SemanticVersion::parse("4.1.0");
    bool hasModalWindow { false };
    std::shared_ptr<Platform::UserDefaults> defaults = [] {
        auto made = std::make_shared<Platform::UserDefaultsImpl>();
        registerDefaults(*made);
        return made;
    }();
    std::shared_ptr<ShellTesting::RecordingShortcutMonitor> monitor
        = std::make_shared<ShellTesting::RecordingShortcutMonitor>(log);
    std::shared_ptr<ShellTesting::ScriptedAccessibility> accessibility
        = std::make_shared<ShellTesting::ScriptedAccessibility>(log);
    std::shared_ptr<Platform::FakeWorkspace> workspace = std::make_shared<Platform::FakeWorkspace>();
    std::shared_ptr<RecordingOnboarding> onboarding;
};

TEST_F(AppCoordinatorTest, ActivationShortcutTogglesThePanelAndFollowsTheSetting)
{
    storeVersion("4.1.0");
    withCoordinator([&](AppCoordinator& coordinator) {
        coordinator.start();
        EXPECT_THAT(log, ElementsAre("register " + kActivationText, "register " + kStackText));
        EXPECT_EQ(monitor->typeAheads[kActivationText], TypeAhead::Hold) << "what is typed next waits for the panel";
        EXPECT_EQ(monitor->typeAheads[kStackText], TypeAhead::PassOn) << "the window in front keeps the keyboard";
        log.clear();

        ASSERT_TRUE(monitor->press(kActivation));
        EXPECT_EQ(monitor->typeAheadReleases, 0);
        EXPECT_THAT(monitor->typeAheadWindows, ElementsAre(coordinator.mainPanel()->nativeWindow()))
            << "held until the panel has the keyboard";
        ASSERT_TRUE(monitor->press(kActivation));
        EXPECT_EQ(monitor->typeAheadReleases, 1) << "closing, no window of ours takes what is typed";
        EXPECT_THAT(log, ElementsAre("panel show", "event app_session", "panel close"));
        log.clear();

        const Shortcut changed { Settings::kKeyCodeRightBracket, Settings::kGlobalShortcutModifiers };
        Settings::write(*defaults, Settings::activationShortcut(), changed);
        EXPECT_THAT(log, ElementsAre("unregister " + kActivationText, "register " + ShellTesting::describe(changed)));
        EXPECT_EQ(monitor->typeAheads[ShellTesting::describe(changed)], TypeAhead::Hold);
        EXPECT_FALSE(monitor->press(kActivation)) << "the old combination no longer opens the panel";
        log.clear();

        Settings::write(*defaults, Settings::activationShortcut(), std::nullopt);
        EXPECT_THAT(log, ElementsAre("unregister " + ShellTesting::describe(changed))) << "cleared: only unregistered";
    });
}

TEST_F(AppCoordinatorTest, ShortcutsAnotherProgramHoldsAreToldOnceWhenStartUpIsOver)
{
    storeVersion("4.1.0");
    monitor->heldElsewhere = { kActivationText, kStackText };
    withCoordinator([&](AppCoordinator& coordinator) {
        coordinator.start();
        EXPECT_THAT(log, ElementsAre("register " + kActivationText, "register " + kStackText,
                             "told of Activate Tolvan " + kActivationText + " Activate Tolvan Stack " + kStackText));
        log.clear();

        // The panel comes and goes, and a new setting is refused too: the
        // user was told once, and the Shortcuts pane shows the rest.
        coordinator.toggleMainWindow();
        coordinator.toggleMainWindow();
        const Shortcut changed { Settings::kKeyCodeRightBracket, Settings::kGlobalShortcutModifiers };
        monitor->heldElsewhere.insert(ShellTesting::describe(changed));
        Settings::write(*defaults, Settings::activationShortcut(), changed);
        EXPECT_THAT(log, ElementsAre("panel show", "event app_session", "panel close",
                             "unregister " + kActivationText, "register " + ShellTesting::describe(changed)));
    });
}

TEST_F(AppCoordinatorTest, OnlyTheRefusedShortcutIsTold)
{
    storeVersion("4.1.0");
    monitor->heldElsewhere = { kStackText };
    withCoordinator([&](AppCoordinator& coordinator) {
        coordinator.start();
        EXPECT_THAT(log, ElementsAre("register " + kActivationText, "register " + kStackText,
                             "told of Activate Tolvan Stack " + kStackText));
    });
}

TEST_F(AppCoordinatorTest, ModalWindowOnlyBringsItForward)
{
    storeVersion("4.1.0");
    withCoordinator([&](AppCoordinator& coordinator) {
        hasModalWindow = true;
        coordinator.toggleMainWindow();
        EXPECT_THAT(log, ElementsAre("activate")) << "no panel, no event";
        EXPECT_EQ(coordinator.mainPanel(), nullptr);
        EXPECT_EQ(monitor->typeAheadReleases, 1) << "the typed keys go on where they go";
    });
}

TEST_F(AppCoordinatorTest, StackShortcutDoesNothingWhileThePanelHasTheKeyboard)
{
    storeVersion("4.1.0");
    accessibility->trusted = true;
    withCoordinator([&](AppCoordinator& coordinator) {
        coordinator.start();
        coordinator.showMainWindow();
        auto& panel = *static_cast<ShellTesting::FakeMainPanel*>(coordinator.mainPanel());
        panel.keyboard = true;
        log.clear();
        ASSERT_TRUE(monitor->press(kStack)) << "registered while the panel shows";
        scheduler.advance(AppCoordinator::kStackOpeningDelay);
        EXPECT_THAT(log, testing::IsEmpty()) << "in the panel: no copy, no stack";

        // Another window took the keyboard before the panel was gone: the
        // shortcut is that window's.
        panel.keyboard = false;
        ASSERT_TRUE(monitor->press(kStack));
        scheduler.advance(AppCoordinator::kStackOpeningDelay);
        EXPECT_THAT(log, ElementsAre("copy keystroke", "stack show"));
        log.clear();

        // A change takes effect at once, the panel shown or not.
        const Shortcut changed { Settings::kKeyCodeLeftBracket, Settings::kGlobalShortcutModifiers };
        Settings::write(*defaults, Settings::stackShortcut(), changed);
        EXPECT_THAT(log, ElementsAre("unregister " + kStackText, "register " + ShellTesting::describe(changed)));
        log.clear();
        Settings::write(*defaults, Settings::stackShortcut(), std::nullopt);
        EXPECT_THAT(log, ElementsAre("unregister " + ShellTesting::describe(changed)));
        coordinator.toggleMainWindow();
        coordinator.showMainWindow();
        EXPECT_FALSE(monitor->actions.contains(ShellTesting::describe(changed)))
            << "a cleared stack shortcut is never registered again";
    });
}

struct StackCase {
    const char* name;
    bool trusted;
    bool terminalInFront;
    EventLog expected;
};

const StackCase kStackCases[] = {
    { "trusted_copies_then_opens", true, false, { "copy keystroke", "stack show" } },
    { "terminal_gets_its_own_copy_keystroke", true, true, { "copy keystroke (terminal)", "stack show" } },
    { "untrusted_asks_and_opens_nothing", false, false, { "access screen" } },
};

class AppCoordinatorStackTest
    : public AppCoordinatorTest
    , public testing::WithParamInterface<StackCase> { };

TEST_P(AppCoordinatorStackTest, StackShortcut)
{
    storeVersion("4.1.0");
    accessibility->trusted = GetParam().trusted;
    if (GetParam().terminalInFront) {
        Platform::RunningApplication terminal;
        terminal.bundleIdentifier = "org.gnome.Terminal";
        terminal.isTerminalEmulator = true;
        workspace->setFrontApplication(terminal);
    }
    withCoordinator([&](AppCoordinator& coordinator) {
        coordinator.start();
        log.clear();
        ASSERT_TRUE(monitor->press(kStack));
        scheduler.advance(AppCoordinator::kStackOpeningDelay);
        EXPECT_EQ(log, GetParam().expected);
        if (!GetParam().trusted) {
            EXPECT_EQ(coordinator.stackPanel(), nullptr);
            return;
        }
        log.clear();
        ASSERT_TRUE(monitor->press(kStack));
        EXPECT_THAT(log, ElementsAre("stack close")) << "pressed again while open: closes, copies nothing";
        EXPECT_EQ(coordinator.stackPanel(), nullptr) << "forgotten once its window closed";
        ASSERT_TRUE(monitor->press(kStack));
        EXPECT_EQ(coordinator.stackPanel(), nullptr) << "not before the keystroke had its moment";
        scheduler.advance(AppCoordinator::kStackOpeningDelay);
        EXPECT_NE(coordinator.stackPanel(), nullptr) << "a new one opens";
    });
}

INSTANTIATE_TEST_SUITE_P(Trust, AppCoordinatorStackTest, testing::ValuesIn(kStackCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(AppCoordinatorTest, FirstLaunchGreetsAndShowsThePanelAfterStartUp)
{
    accessibility->trusted = false;
    withCoordinator([&](AppCoordinator& coordinator) {
        coordinator.start();
        EXPECT_THAT(log, ElementsAre("register " + kActivationText, "register " + kStackText, "initial content",
                             "activate", "onboarding macos_direct_zorir"));
        ASSERT_NE(onboarding, nullptr);
        EXPECT_EQ(onboarding->input.activationShortcut, kActivation);
        log.clear();

        scheduler.advance(Platform::Duration(0.09));
        EXPECT_TRUE(log.empty());
        scheduler.advance(Platform::Duration(0.01));
        EXPECT_THAT(log, ElementsAre("panel show", "event app_session"));
        log.clear();

        // The user turns on login and sync and picks another shortcut.
        const Shortcut chosen { Settings::kKeyCodeRightBracket, Settings::kGlobalShortcutModifiers };
        onboarding->input.completion(*onboarding, TolvanOnboarding::OnboardingOutputImpl { true, true, chosen });
        EXPECT_THAT(log, ElementsAre("login item on", "unregister " + kActivationText,
                             "register " + ShellTesting::describe(chosen), "onboarding close"));
        EXPECT_TRUE(Settings::read(*defaults, Settings::enableSync()));
        EXPECT_EQ(Settings::read(*defaults, Settings::activationShortcut()), chosen);
    });
}

TEST_F(AppCoordinatorTest, TrustedFirstLaunchOffersNoAccessScreen)
{
    withCoordinator([&](AppCoordinator& coordinator) {
        coordinator.start();
        ASSERT_NE(onboarding, nullptr);
        EXPECT_TRUE(onboarding->input.additionalScreens.empty());
        onboarding->input.completion(*onboarding, TolvanOnboarding::OnboardingOutputImpl { false, false, std::nullopt });
        EXPECT_FALSE(Settings::read(*defaults, Settings::activationShortcut())) << "stored as no shortcut";
        EXPECT_FALSE(monitor->press(kActivation));
    });
}

struct WhatsNewCase {
    const char* name;
    std::optional<const char*> stored;
    const char* running;
    bool due;
};

const WhatsNewCase kWhatsNewCases[] = {
    { "update_from_below", "4.0.2", "4.1.0", true },
    { "update_from_major_only", "4", "4.1.0", true },
    { "same_version", "4.1.0", "4.1.0", false },
    { "newer_stored", "4.2.0", "4.1.0", false },
    { "own_zero_numbering", "0.1.0", "0.2.0", false },
    { "first_launch_is_no_update", std::nullopt, "4.1.0", false },
};

class AppCoordinatorWhatsNewTest
    : public AppCoordinatorTest
    , public testing::WithParamInterface<WhatsNewCase> { };

TEST_P(AppCoordinatorWhatsNewTest, OpensAfterStartUpWhenDue)
{
    if (GetParam().stored)
        storeVersion(*GetParam().stored);
    running = *SemanticVersion::parse(GetParam().running);
    withCoordinator([&](AppCoordinator& coordinator) {
        EXPECT_EQ(coordinator.shouldShowWhatsNew(), GetParam().due);
        coordinator.start();
        const bool openedDuringStart = std::find(log.begin(), log.end(), "whats new") != log.end();
        EXPECT_FALSE(openedDuringStart) << "only once start has returned";
        scheduler.advance(Platform::Duration(0.2));
        EXPECT_EQ(std::count(log.begin(), log.end(), "whats new"), GetParam().due ? 1 : 0);
    });
}

INSTANTIATE_TEST_SUITE_P(Versions, AppCoordinatorWhatsNewTest, testing::ValuesIn(kWhatsNewCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace Tolvan
