/*
 * Runs the onboarding window from the introduction to its close and checks what the presenter
 * hands to the host. present() mocks the services, builds the presenter and blocks in its modal
 * run, while the test's steps execute inside that run from a queued timer. The steps click real
 * buttons, advance the slide by hand and lead to the window's close, directly or through the
 * completion. The order of sync calls, completion and return is read from the shared journal.
 */
#include <TolvanOnboarding/IntroductionView.h>
#include <TolvanOnboarding/NavigationView.h>
#include <TolvanOnboarding/OnboardingPresenterImpl.h>
#include <TolvanOnboarding/SetupView.h>

#include "OnboardingTestSupport.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCloseEvent>
#include <QPushButton>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

namespace TolvanOnboarding {
namespace {

using Testing::Journal;

// The two shortcuts share their first value and differ in the modifiers, the only part describe()
// prints: 0x60000 appears in the journal as 393216 and 0xC0000 as 786432.
const TolvanShortcut::Shortcut kStored { 9, 0x60000 };
const TolvanShortcut::Shortcut kRecorded { 9, 0xC0000 };

// Turns the output into one journal entry, so its values and its place among the sync calls are
// checked together.
std::string describe(const OnboardingOutput& output)
{
    const auto shortcut = output.activationShortcut();
    return std::string("complete sync=") + (output.iCloudSyncIsEnabled() ? "on" : "off")
        + " login=" + (output.openAtLoginIsEnabled() ? "on" : "off")
        + " shortcut=" + (shortcut ? std::to_string(shortcut->internalModifiers) : "none");
}

// A host screen like the shell's access screen: one button that moves on.
class HostScreen final : public CustomScreenFactory {
public:
    ScreenID screenID() const override { return ScreenID::macOSDirectZorir; }
    QWidget* buildView(std::shared_ptr<PresentationContext> context) override
    {
        auto* button = new QPushButton(QStringLiteral("Done"));
        // The connection holds its own shared reference, so the context lives as long as the
        // button can be clicked.
        QObject::connect(button, &QPushButton::clicked, [context] { context->showNextScreen(); });
        return button;
    }
};

class OnboardingPresenterTest : public testing::Test, protected Testing::OnboardingFixture {
protected:
    // Runs `steps` inside the window's modal run, then notes that present() returned.
    void present(std::vector<std::shared_ptr<CustomScreenFactory>> screens, std::function<void()> steps,
        bool completionCloses = true)
    {
        withFakes([&] {
            // Mocked inside withFakes(), so it belongs to the same scope as the other fakes.
            TolvanDI::DI::mock(onboardingSetupEnvironment, [] {
                SetupView::Environment environment;
                environment.currentHistoryCapacity = [] { return TolvanCore::HistoryCapacityItem { "1 Month", false }; };
                environment.makeHistorySlider = [](auto&, auto&) { return new QWidget; };
                return environment;
            });
            OnboardingInput input;
            input.activationShortcut = kStored;
            input.additionalScreens = std::move(screens);
            input.completion = [this, completionCloses](OnboardingPresenter& shown, const OnboardingOutput& output) {
                journal.push_back(describe(output));
                // Only the address is kept, to be compared with null; it does not keep the output
                // alive.
                completedOutput = &output;
                if (completionCloses)
                    shown.close();
            };
            presenter = std::dynamic_pointer_cast<OnboardingPresenterImpl>(makeOnboardingPresenter(std::move(input)));
            ASSERT_NE(presenter, nullptr);
            // Has to be queued before present(), which does not return until the window is closed;
            // the timer then fires inside the modal loop. Steps that leave the window open must
            // have queued something that closes it, or present() does not come back.
            QTimer::singleShot(0, [this, steps] {
                steps();
                if (presenter->windowController().isWindowVisible())
                    journal.push_back("still shown");
            });
            presenter->present();
            journal.push_back("returned");
        });
    }

    NavigationView& navigation() { return *presenter->navigationView(); }
    // The shown screen's view; a test that finds another one cannot go on.
    template<typename View>
    View& shown()
    {
        // Looks up the current index afresh each time, so the type asked for also checks which
        // screen the flow has reached.
        const ScreenView* screen = navigation().cachedScreen(navigation().currentIndex());
        auto* view = screen ? qobject_cast<View*>(screen->content.data()) : nullptr;
        if (!view) {
            ADD_FAILURE() << "another screen is shown";
            std::terminate();
        }
        return *view;
    }
    static void click(QAbstractButton* button)
    {
        if (button)
            button->click();
    }
    // Leaves the introduction and runs the 0.3 s slide to its end, so the setup screen stands
    // still when the steps go on.
    void getStarted()
    {
        click(shown<IntroductionView>().primaryButton());
        timebase.advance(0.3);
    }
    // As Qt hands the window manager's request to the window's filters:
    // spontaneous, the filter installed last first. (Sending the event would
    // make it one from code.) The filter that takes it answers on the main
    // loop's next turn, which is run here.
    void closeFromWindowManager()
    {
        QWidget* window = presenter->windowController().window();
        QCloseEvent close;
        // QEvent has no public setter for this flag; Qt's test helper class has the access.
        QSpontaneKeyEvent::setSpontaneous(&close);
        // Walks a copy of the child list, so a filter that adds or removes children does not
        // disturb the loop. New children are appended, hence the reversed order to ask the latest
        // one first.
        const QObjectList children = window->children();
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            if ((*child)->eventFilter(window, &close)) {
                QCoreApplication::sendPostedEvents(*child, QEvent::MetaCall);
                return;
            }
        }
        ADD_FAILURE() << "nothing took the window manager's close";
    }

    std::shared_ptr<OnboardingPresenterImpl> presenter;
    const OnboardingOutput* completedOutput { nullptr };
};

TEST_F(OnboardingPresenterTest, WindowIsTheFixedTitledModalOnboardingWindow)
{
    present({}, [&] {
        QWidget* window = presenter->windowController().window();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Tolvan"));
        EXPECT_EQ(window->size(), QSize(544, 652));
        // Equal limits leave no room to resize the window.
        EXPECT_EQ(window->minimumSize(), window->maximumSize());
        EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
        EXPECT_FALSE(window->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                                                 | Qt::WindowMaximizeButtonHint));
        // Closing from code is not a completion: the journal below holds no "complete" entry.
        presenter->close();
    });
    EXPECT_EQ(journal, (Journal { "log onboarding_intro_presented", "returned" }));
}

TEST_F(OnboardingPresenterTest, WithoutHostScreensContinueCompletesOnceAndTheOutputIsTheSetupScreens)
{
    present({}, [&] {
        getStarted();
        SetupView& setup = shown<SetupView>();
        click(setup.openAtLoginSwitch());
        setup.viewModel().setActivationShortcut(kRecorded);
        // Drops the entries made on the way here, so the comparison starts at the click.
        journal.clear();
        click(setup.continueButton());
        // A second click while the window goes: no second completion.
        click(setup.continueButton());
    });
    // Both clicks apply the setup (setEnabled, sync), but only the first is followed by a
    // completion. 786432 is kRecorded, so setting it on the view model was enough to bring it into
    // the output.
    EXPECT_EQ(journal, (Journal { "setEnabled false", "sync", "complete sync=off login=on shortcut=786432",
                           "setEnabled false", "sync", "returned" }));
}

TEST_F(OnboardingPresenterTest, WithAHostScreenTheCompletionWaitsForIt)
{
    present({ std::make_shared<HostScreen>() }, [&] {
        getStarted();
        journal.clear();
        click(shown<SetupView>().continueButton());
        timebase.advance(0.3);
        // The setup is applied on leaving its screen, yet no completion follows while the host
        // screen is still to be done.
        EXPECT_EQ(journal, (Journal { "setEnabled false", "sync" }));
        // The host screen's content is the button itself, so the cast finds it without searching
        // children.
        QPushButton& done = shown<QPushButton>();
        done.click();
        done.click();
    });
    // Two clicks give one completion. The shortcut was not touched, so it is kStored, 393216.
    EXPECT_EQ(journal, (Journal { "setEnabled false", "sync", "complete sync=off login=off shortcut=393216", "returned" }));
}

TEST_F(OnboardingPresenterTest, PresentReturnsOnlyOnceClosed)
{
    present(
        {},
        [&] {
            getStarted();
            click(shown<SetupView>().continueButton());
            EXPECT_NE(completedOutput, nullptr);
            // The completion has run without closing, so present() notes "still shown" after these
            // steps and the modal run goes on until this queued close.
            QTimer::singleShot(0, [this] {
                journal.push_back("close");
                presenter->close();
            });
        },
        false);
    // Keeps end() - 3 below within the journal.
    ASSERT_GE(journal.size(), 3u);
    EXPECT_EQ(std::vector(journal.end() - 3, journal.end()), (Journal { "still shown", "close", "returned" }));
}

struct CloseCase {
    const char* name;
    int screensPassed; // 0: introduction, 1: setup, 2: the host screen
    const char* stored;
};

// On the introduction nothing was changed, so kStored goes out (393216). The later rows carry the
// login switch and kRecorded (786432), on the setup screen even though Continue was not clicked.
const CloseCase kCloseCases[] = {
    { "on_introduction", 0, "complete sync=off login=off shortcut=393216" },
    { "on_setup", 1, "complete sync=off login=on shortcut=786432" },
    { "on_host_screen", 2, "complete sync=off login=on shortcut=786432" },
};

class OnboardingWindowManagerCloseTest : public OnboardingPresenterTest, public testing::WithParamInterface<CloseCase> { };

TEST_P(OnboardingWindowManagerCloseTest, StoresWhatTheUserLastSaw)
{
    present({ std::make_shared<HostScreen>() }, [&] {
        if (GetParam().screensPassed >= 1) {
            getStarted();
            click(shown<SetupView>().openAtLoginSwitch());
            shown<SetupView>().viewModel().setActivationShortcut(kRecorded);
        }
        if (GetParam().screensPassed >= 2) {
            click(shown<SetupView>().continueButton());
            timebase.advance(0.3);
        }
        journal.clear();
        closeFromWindowManager();
        // The second request must be taken by a filter as well, or the helper reports a failure,
        // yet it may not add anything to the journal.
        closeFromWindowManager();
    });
    // Only a close on the setup screen itself applies the setup now. On the host screen Continue
    // had done so already, and those entries were cleared before the close.
    const bool appliesSetup = GetParam().screensPassed == 1;
    Journal expected;
    if (appliesSetup)
        expected = { "setEnabled false", "sync" };
    expected.push_back(GetParam().stored);
    expected.push_back("returned");
    EXPECT_EQ(journal, expected);
}

INSTANTIATE_TEST_SUITE_P(Screens, OnboardingWindowManagerCloseTest, testing::ValuesIn(kCloseCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace TolvanOnboarding
