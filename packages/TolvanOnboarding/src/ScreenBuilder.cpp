/*
 * Turns a list of screens into views, one at a time, and can walk the flow forward to a saved
 * screen. Each built view carries closures holding a copy of the builder: one makes the following
 * screen when asked, the other runs on appearance. On appearance the state is reported, and while
 * a saved state is pending the screen either asks for the next one or, on arrival, restores the
 * step.
 */
#include <TolvanOnboarding/ScreenBuilder.h>

#include <TolvanOnboarding/IntroductionView.h>
#include <TolvanOnboarding/IntroductionViewModel.h>
#include <TolvanOnboarding/MainPresentationContext.h>
#include <TolvanOnboarding/StepView.h>
#include <TolvanOnboarding/StepViewModel.h>


#include <Platform/AnimationContext.h>
#include <Platform/MainThreadCheck.h>

#include <QWidget>

namespace TolvanOnboarding {

namespace {

constexpr Platform::Duration kRestoreDelay { 0.5 };

} // namespace

ScreenID Screen::id() const
{
    if (const auto* introduction = std::get_if<std::shared_ptr<IntroductionViewModel>>(&kind))
        return (*introduction)->screenID();
    if (const auto* step = std::get_if<std::shared_ptr<StepViewModel>>(&kind))
        return (*step)->screenID;
    // The last alternative is assumed here, as it is in buildScreen; a new kind of screen needs
    // its own branch in both, or std::get throws.
    return std::get<std::shared_ptr<CustomScreenFactory>>(kind)->screenID();
}

// The holder is shared because the builder is copied into every screen's closures: once one copy
// clears the saved state, the others must see it cleared.
ScreenBuilder::ScreenBuilder(std::optional<OnboardingState> initialState, StateChanged onStateChanged,
    std::vector<Screen> screens, Platform::Scheduler& scheduler)
    : m_presentationContext(std::make_shared<MainPresentationContext>())
    , m_holder(std::make_shared<StateHolder>(StateHolder { std::move(initialState), nullptr }))
    , m_onStateChanged(std::move(onStateChanged))
    , m_screens(std::move(screens))
    , m_scheduler(&scheduler)
{
}

ScreenView ScreenBuilder::firstScreen() const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // With no screens the view is blank and its handler has no successor, so a next request closes
    // the window.
    if (m_screens.empty()) {
        ScreenView empty;
        empty.content = new QWidget;
        empty.onAppear = [](NextScreenHandler&) { };
        empty.nextScreenHandler = std::make_shared<NextScreenHandler>(false);
        empty.presentationContext = std::make_shared<MainPresentationContext>(
            m_presentationContext->viewController(), empty.nextScreenHandler);
        return empty;
    }
    return buildScreen(m_screens.front(), 0);
}

ScreenView ScreenBuilder::buildScreen(const Screen& screen, std::size_t index) const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // With three screens, index 1 has a successor (2 < 3) and index 2 has none. The last screen
    // gets no nextScreen closure, which keeps nextScreen from indexing past the end.
    const bool hasNext = index + 1 < m_screens.size();
    ScreenView view;
    if (hasNext)
        view.nextScreen = [builder = *this, index] { return builder.nextScreen(index); };
    view.nextScreenHandler = std::make_shared<NextScreenHandler>(hasNext);
    // A new context for each screen: all point at the same view, but each has its own handler, so
    // a request is tied to the screen that made it.
    auto context = std::make_shared<MainPresentationContext>(m_presentationContext->viewController(), view.nextScreenHandler);
    view.presentationContext = context;

    if (const auto* introduction = std::get_if<std::shared_ptr<IntroductionViewModel>>(&screen.kind)) {
        view.content = new IntroductionView(context, *introduction);
    } else if (const auto* step = std::get_if<std::shared_ptr<StepViewModel>>(&screen.kind)) {
        (*step)->onStateChanged = m_onStateChanged;
        view.content = new StepView(context, *step, *m_scheduler);
    } else {
        view.content = std::get<std::shared_ptr<CustomScreenFactory>>(screen.kind)->buildView(context);
    }
    view.onAppear = [builder = *this, index](NextScreenHandler& handler) { builder.screenDidAppear(handler, index); };
    return view;
}

ScreenView ScreenBuilder::nextScreen(std::size_t index) const { return buildScreen(m_screens.at(index + 1), index + 1); }

void ScreenBuilder::screenDidAppear(NextScreenHandler& handler, std::size_t index) const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (index >= m_screens.size())
        return;
    const ScreenID id = m_screens[index].id();
    // Reported before the saved state is looked at, so screens merely passed on the way are
    // reported too.
    if (m_onStateChanged)
        m_onStateChanged(OnboardingState { id, false });
    if (!m_holder->state)
        return;
    // Copied, because the holder is cleared below while the values are still needed for the
    // restore.
    const OnboardingState saved = *m_holder->state;
    std::optional<std::size_t> target;
    // The first match wins if an id occurs twice. A saved screen that is not in the list leaves
    // the flow where it is.
    for (std::size_t k = 0; k < m_screens.size() && !target; ++k) {
        if (m_screens[k].id() == saved.screenID)
            target = k;
    }
    if (!target)
        return;
    // With the saved screen at index 2, screens 0 and 1 each ask for the next as they appear, and
    // screen 2 ends the walk. The saved state stays until then, as each screen on the way reads
    // it.
    if (*target > index) {
        // Walking forward shows each screen on the way without a slide.
        Platform::AnimationContext::runWithoutAnimation([&handler] { handler.showNextScreen = true; });
        return;
    }
    m_holder->state.reset();
    if (const auto* step = std::get_if<std::shared_ptr<StepViewModel>>(&m_screens[index].kind)) {
        // Kept in the shared holder, so the scheduled restore is not tied to this particular copy
        // of the builder.
        m_holder->restore = m_scheduler->scheduleOnce(kRestoreDelay,
            [viewModel = *step, saved] { viewModel->restoreState(saved); });
    }
}

} // namespace TolvanOnboarding
