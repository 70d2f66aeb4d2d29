#pragma once

#include <TolvanOnboarding/CustomScreenFactory.h>
#include <TolvanOnboarding/OnboardingState.h>
#include <TolvanOnboarding/ScreenView.h>

#include <Platform/Scheduler.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace TolvanOnboarding {

class IntroductionViewModel;
class MainPresentationContext;
class StepViewModel;

// One screen of the flow, by kind.
struct Screen {
    std::variant<std::shared_ptr<IntroductionViewModel>, std::shared_ptr<StepViewModel>,
        std::shared_ptr<CustomScreenFactory>>
        kind;

    static Screen introduction(std::shared_ptr<IntroductionViewModel> viewModel) { return { std::move(viewModel) }; }
    static Screen step(std::shared_ptr<StepViewModel> viewModel) { return { std::move(viewModel) }; }
    static Screen custom(std::shared_ptr<CustomScreenFactory> factory) { return { std::move(factory) }; }

    ScreenID id() const;
};

// Turns the flow's screens into built screens, one at a time as the
// navigation view asks for them; reports every shown screen to
// `onStateChanged` (without a sheet), and, given a saved state, walks the
// flow forward to that screen without animation and, on a step screen,
// asks it 0.5 s later (on the scheduler) to raise its sheet again.
//
// A value: copies share the root context, the saved state and the
// scheduler; each built screen gets its own context and handler. Main thread
// only. A saved state naming a screen that is not in the list is ignored.
class ScreenBuilder {
public:
    using StateChanged = std::function<void(const OnboardingState&)>;

    ScreenBuilder(std::optional<OnboardingState> initialState, StateChanged onStateChanged, std::vector<Screen> screens,
        Platform::Scheduler& scheduler = Platform::Scheduler::main());

    // The flow's root context; the presenter gives it the window's view.
    const std::shared_ptr<MainPresentationContext>& presentationContext() const { return m_presentationContext; }
    const std::vector<Screen>& screens() const { return m_screens; }
    std::optional<OnboardingState> heldState() const { return m_holder->state; }

    // Screen 0, or an empty last screen when the list is empty.
    ScreenView firstScreen() const;
    ScreenView buildScreen(const Screen& screen, std::size_t index) const;
    // The screen after `index`; only for an index that has one.
    ScreenView nextScreen(std::size_t index) const;
    // Runs on every showing of screen `index`.
    void screenDidAppear(NextScreenHandler& handler, std::size_t index) const;

private:
    struct StateHolder {
        std::optional<OnboardingState> state;
        // The pending delayed restore; dropping it cancels the restore.
        std::unique_ptr<Platform::TimerHandle> restore;
    };

    std::shared_ptr<MainPresentationContext> m_presentationContext;
    std::shared_ptr<StateHolder> m_holder;
    StateChanged m_onStateChanged;
    std::vector<Screen> m_screens;
    Platform::Scheduler* m_scheduler;
};

} // namespace TolvanOnboarding
