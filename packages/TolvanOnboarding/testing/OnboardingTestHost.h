#pragma once

#include <TolvanOnboarding/BottomSheetViewModel.h>
#include <TolvanOnboarding/OnboardingState.h>
#include <TolvanOnboarding/ScreenBuilder.h>
#include <TolvanOnboarding/StepViewModel.h>

#include <Platform/Scheduler.h>

#include <QString>

#include <memory>
#include <vector>

namespace TolvanUI {
class Window;
class WindowController;
}

namespace TolvanOnboarding {

class NavigationView;
class StepView;

namespace Testing {

// The sheets a step screen of the host can raise, one of each kind: text,
// steps, toggle, gallery, success.
enum class HostSheet {
    allowFullAccess,
    howToAddKeyboard,
    keyboardInstalled,
    syncToggle,
    saveExtension,
    homeScreenWidget,
    pasteboardAccess,
};
inline constexpr HostSheet kHostSheets[] = { HostSheet::allowFullAccess, HostSheet::howToAddKeyboard,
    HostSheet::keyboardInstalled, HostSheet::syncToggle, HostSheet::saveExtension, HostSheet::homeScreenWidget,
    HostSheet::pasteboardAccess };
const char* hostSheetName(HostSheet sheet);

// A sheet model with the string table's texts for the kind; the toggle's
// flips go to `onToggle`.
std::shared_ptr<BottomSheetViewModel> makeHostSheet(HostSheet sheet, std::function<void(bool)> onToggle = {});

// Records the step screen's events by name, in order.
class RecordingStepAnalytics final : public StepAnalytics {
public:
    void trackPresented() override { events.push_back(QStringLiteral("presented")); }
    void trackPrimaryButtonTap() override { events.push_back(QStringLiteral("primary")); }
    void trackSecondaryButtonTap() override { events.push_back(QStringLiteral("secondary")); }
    std::vector<QString> events;
};

// The host's step screen: its primary button raises `sheet` (after the
// tap is recorded) instead of moving on; the secondary button moves on and
// the close button ends the flow, as on every step screen.
class HostStepViewModel final : public StepViewModel {
public:
    explicit HostStepViewModel(std::shared_ptr<RecordingStepAnalytics> recorder);

    HostSheet sheet { HostSheet::allowFullAccess };
    std::vector<bool> toggleChanges;

    void primaryButtonTapped(StepPresentationContext& context) override;
    void presentBottomSheet(StepPresentationContext& context) override;
};

// A window running a flow of three screens, introduction → step (close and
// secondary buttons) → a custom last screen whose button finishes, for
// looking at and driving step screens and sheets that the product's own
// flow never builds. The finish action counts completions and closes the
// window. Main thread only; owns its window. Test support: never linked
// into the program.
class OnboardingTestHost {
public:
    explicit OnboardingTestHost(Platform::Scheduler& scheduler = Platform::Scheduler::main());
    ~OnboardingTestHost();
    OnboardingTestHost(const OnboardingTestHost&) = delete;
    OnboardingTestHost& operator=(const OnboardingTestHost&) = delete;

    // Shows the window (not modally) centred on the screen.
    void show();
    TolvanUI::Window& window() const;
    NavigationView& navigationView() const { return *m_navigationView; }
    // The step screen's view while it is built.
    StepView* stepView() const;

    HostStepViewModel& stepViewModel() const { return *m_stepViewModel; }
    RecordingStepAnalytics& stepAnalytics() const { return *m_stepAnalytics; }
    const std::vector<OnboardingState>& states() const { return m_states; }
    int completions() const { return m_completions; }

private:
    std::shared_ptr<RecordingStepAnalytics> m_stepAnalytics;
    std::shared_ptr<HostStepViewModel> m_stepViewModel;
    std::vector<OnboardingState> m_states;
    int m_completions { 0 };
    std::unique_ptr<TolvanUI::WindowController> m_controller;
    std::unique_ptr<ScreenBuilder> m_builder;
    NavigationView* m_navigationView { nullptr };
};

} // namespace Testing
} // namespace TolvanOnboarding
