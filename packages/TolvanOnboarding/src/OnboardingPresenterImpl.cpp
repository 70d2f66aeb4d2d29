/*
 * Assembles the onboarding flow and its window, and delivers the result to the host's completion.
 * The maker builds the screen list, a builder for it, the navigation view and the window
 * controller, then ties them to a presenter. The screens, the close handler and the finish action
 * share one output object, so choices written by the setup screen are what the completion
 * receives. Finishing goes through one shared slot, whichever screen or close request starts it.
 */
#include <TolvanOnboarding/OnboardingPresenterImpl.h>

#include <TolvanOnboarding/AppIconView.h>
#include <TolvanOnboarding/CustomScreenFactory.h>
#include <TolvanOnboarding/DIRegistrations.h>
#include <TolvanOnboarding/IntroductionViewModel.h>
#include <TolvanOnboarding/MainPresentationContext.h>
#include <TolvanOnboarding/NavigationView.h>
#include <TolvanOnboarding/ScreenBuilder.h>
#include <TolvanOnboarding/SetupView.h>

#include <TolvanLocalization/Localized.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/WindowPresentation.h>

namespace TolvanOnboarding {

namespace {

// The flow's finish action: the host's completion, at most once, and only
// while the presenter lives.
struct FinishAction {
    // Shared by every copy of this action, since the screens receive theirs before the presenter
    // exists. Filling the slot later arms all copies, and emptying it disarms all of them. The
    // inner pointer is weak so that screens and callbacks do not keep the presenter alive.
    std::shared_ptr<std::weak_ptr<OnboardingPresenterImpl>> slot;
    std::function<void(OnboardingPresenter&, const OnboardingOutput&)> completion;
    std::shared_ptr<OnboardingOutputImpl> output;

    void operator()() const
    {
        // Locked first, so the presenter lives through the completion, and emptied before the
        // call, so a completion that leads back here finds the slot empty and is not run twice.
        const auto presenter = slot->lock();
        slot->reset();
        if (presenter && completion)
            completion(*presenter, *output);
    }
};

// The order of the list is the order of the flow: introduction at 0, setup at 1, then the host's
// additional screens from 2 on, as given in the input.
std::vector<Screen> makeScreens(const OnboardingInput& input, const std::shared_ptr<OnboardingOutputImpl>& output,
    const std::function<void()>& finish)
{
    namespace Texts = Localized::Onboarding;
    std::vector<Screen> screens;
    screens.push_back(Screen::introduction(std::make_shared<IntroductionViewModel>(ScreenID::introduction,
        applicationIcon(), Texts::MacOs::Introduction::title(), Texts::MacOs::Introduction::subtitle(),
        Texts::Introduction::primaryButtonTitle(), std::make_shared<IntroductionAnalyticsImpl>())));
    screens.push_back(Screen::custom(std::make_shared<ScreenFactory>(
        ScreenID::macOSSetup,
        [shortcut = input.activationShortcut, output](std::shared_ptr<PresentationContext> context) -> QWidget* {
            return new SetupView(std::make_shared<SetupViewModel>(std::move(context), shortcut, output),
                TolvanDI::DI::resolve(onboardingSetupEnvironment));
        },
        finish)));
    // Wrapped in a factory of our own so that the host's screens get the same finish action as the
    // setup screen.
    for (const auto& host : input.additionalScreens)
        screens.push_back(Screen::custom(std::make_shared<ScreenFactory>(host, finish)));
    return screens;
}

// A close asked of the window manager (Alt+F4, its close button, a
// taskbar's Close) ends the flow with what the user last saw, as Continue
// would: the setup screen's choices when it is shown, the input's shortcut
// with sync and login off before it, the output as written after it.
void finishFromWindowManager(NavigationView& navigation, const std::vector<Screen>& screens,
    OnboardingOutputImpl& output, const std::optional<TolvanShortcut::Shortcut>& inputShortcut,
    const FinishAction& finish, TolvanUI::WindowController& controller)
{
    if (!finish.slot->lock()) {
        // Already finished: nothing more to store, only the window to close.
        controller.performClose();
        return;
    }
    const int shown = navigation.currentIndex();
    // Setup sits at index 1 in the list from makeScreens, so closing at 0 writes the defaults, at
    // 1 applies the choices on screen, and from 2 on keeps the output as it is. Without a setup
    // screen the index would equal the list's size and count as not yet reached.
    const auto setupAt = std::find_if(screens.begin(), screens.end(),
        [](const Screen& screen) { return screen.id() == ScreenID::macOSSetup; });
    const int setupIndex = static_cast<int>(setupAt - screens.begin());
    if (shown < setupIndex) {
        output.setICloudSyncIsEnabled(false);
        output.setOpenAtLoginIsEnabled(false);
        output.setActivationShortcut(inputShortcut);
    } else if (shown == setupIndex) {
        const ScreenView* screen = navigation.cachedScreen(shown);
        // The content can be missing once the navigation view has cleaned up, and then the output
        // stays as last written.
        if (auto* setup = screen ? qobject_cast<SetupView*>(screen->content.data()) : nullptr)
            setup->viewModel().applyChoices();
    }
    // Runs the completion only. Unlike the branch for a finished flow, this path does not close
    // the window itself; the completion receives the presenter, whose close() does.
    finish();
}

} // namespace

OnboardingPresenterImpl::OnboardingPresenterImpl(std::unique_ptr<TolvanUI::WindowController> windowController)
    : m_windowController(std::move(windowController))
{
}

OnboardingPresenterImpl::~OnboardingPresenterImpl() = default;

NavigationView* OnboardingPresenterImpl::navigationView() const
{
    // Gives null if the controller's content is not a navigation view.
    return qobject_cast<NavigationView*>(m_windowController->contentViewController());
}

void OnboardingPresenterImpl::present()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_windowController->runModal();
}

void OnboardingPresenterImpl::close()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_windowController->performClose();
}

std::shared_ptr<OnboardingPresenter> makeOnboardingPresenter(OnboardingInput input)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const auto output = std::make_shared<OnboardingOutputImpl>();
    const FinishAction finish { std::make_shared<std::weak_ptr<OnboardingPresenterImpl>>(), input.completion, output };
    const std::vector<Screen> screens = makeScreens(input, output, finish);
    // No saved state is passed, so this flow starts at its first screen, and the state callback
    // ignores what it is told.
    const ScreenBuilder builder(std::nullopt, [](const OnboardingState&) { }, screens,
        *TolvanDI::DI::resolve(onboardingMainScheduler));

    // The lambda keeps its own copy of the builder, because the local one is gone by the time the
    // window first shows.
    auto* navigation = new NavigationView([builder] { return builder.firstScreen(); });
    // Both copies of the builder share this context, so the view set here is also seen by the one
    // in the lambda. It has to be set before the first show, when screens take the view from it
    // for their own contexts.
    builder.presentationContext()->setViewController(navigation);

    auto* window = TolvanUI::makeWindow(TolvanUI::StyleMaskBit::Titled | TolvanUI::StyleMaskBit::FullSizeContentView,
        TolvanUI::VisualEffectMaterial::UnderWindowBackground, TolvanUI::WindowAnimationBehavior::AlertPanel);
    // A window manager's bar without a name reads as a broken window.
    window->setWindowTitle(QStringLiteral("Tolvan"));
    window->setWindowIcon(applicationIcon());
    auto controller = std::make_unique<TolvanUI::WindowController>(window);
    controller->setContentViewController(navigation);
    window->setFixedSize(NavigationView::kContentSize);

    auto presenter = std::make_shared<OnboardingPresenterImpl>(std::move(controller));
    *finish.slot = presenter;
    // The handler holds the view and controller through QPointer, so a close request that comes
    // after either is destroyed is ignored. The rest is copied, since the input does not outlive
    // this function.
    Platform::redirectCloseRequests(*window,
        [navigation = QPointer(navigation), screens, output, shortcut = input.activationShortcut, finish,
            controller = QPointer(&presenter->windowController())] {
            if (navigation && controller)
                finishFromWindowManager(*navigation, screens, *output, shortcut, finish, *controller);
        });
    return presenter;
}

OnboardingPresenterFactory onboardingPresenterFactory(const TolvanDI::DI&)
{
    return { [](OnboardingInput input) { return makeOnboardingPresenter(std::move(input)); } };
}

} // namespace TolvanOnboarding
