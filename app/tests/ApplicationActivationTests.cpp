/*
 * Checks that a keystroke is posted only after the window manager has confirmed that the
 * remembered window is active again, and that the callback gets the matching outcome. A test calls
 * post(), answers the deactivation through the fake windows and drains the scheduler; the posted
 * keys and m_outcomes then show the result. The keystroke service is the real one, so held
 * modifiers and a missing display take effect through its own logic.
 */
#include <TolvanApp/ApplicationActivation.h>

#include <TolvanAccessibilityAccess/AccessibilityServiceImpl.h>

#include <FakeClock.h>
#include <FakeKeyEvents.h>
#include <FakeWindowActivation.h>
#include <ManualScheduler.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tolvan {
namespace {

using Platform::KeyModifiers;

constexpr Platform::WindowId kEditorWindow = 0x2a00007;

Platform::RunningApplication application(bool isTerminalEmulator)
{
    Platform::RunningApplication running;
    running.bundleIdentifier = isTerminalEmulator ? "org.example.Terminal" : "org.example.Editor";
    running.isTerminalEmulator = isTerminalEmulator;
    return running;
}

// The real keystroke service over fake key events, a window manager the
// test answers for, and a scheduler it drains.
class ApplicationActivationTest : public testing::Test {
protected:
    void SetUp() override { m_windows->setRememberedWindow(kEditorWindow, application(false)); }

    // The default keystroke reaches the editor window as Ctrl+V, as the first test shows. The
    // callback appends, so an outcome reported twice would show in m_outcomes as well as a missing
    // one.
    void post(Keystroke keystroke = Keystroke::Zorir)
    {
        m_activation->deactivateAndPost(keystroke, [this](KeystrokeOutcome outcome) { m_outcomes.push_back(outcome); });
    }

    // Moves the manual scheduler on by one step of 0.05; no test here waits in real time.
    void drain() { m_scheduler.advance(Platform::Duration(0.05)); }

    // The order of these members matters, as they are built from top to bottom: the scheduler
    // takes the clock, and m_activation takes the windows, the key events and the scheduler.
    Platform::FakeClock m_clock;
    Platform::ManualScheduler m_scheduler { m_clock };
    std::shared_ptr<Platform::FakeKeyEvents> m_keyEvents = std::make_shared<Platform::FakeKeyEvents>();
    std::shared_ptr<Platform::FakeWindowActivation> m_windows = std::make_shared<Platform::FakeWindowActivation>();
    std::unique_ptr<ApplicationActivation> m_activation = std::make_unique<ApplicationActivation>(m_windows,
        std::make_shared<TolvanAccessibilityAccess::AccessibilityServiceImpl>(m_keyEvents, m_scheduler));
    std::vector<KeystrokeOutcome> m_outcomes;
};

TEST_F(ApplicationActivationTest, PostsOnlyOnceTheWindowIsActiveAgain)
{
    post();
    EXPECT_EQ(m_windows->deactivationCount(), 1);
    drain();
    EXPECT_TRUE(m_keyEvents->postedKeystrokes().empty()) << "not before the window manager answered";

    ASSERT_TRUE(m_windows->answerDeactivation(true));
    drain();
    ASSERT_EQ(m_keyEvents->postedKeystrokes().size(), 1U);
    EXPECT_EQ(m_keyEvents->postedKeystrokes()[0].character, U'v');
    EXPECT_EQ(m_keyEvents->postedKeystrokes()[0].modifiers, KeyModifiers::Control);
    EXPECT_EQ(m_outcomes, std::vector<KeystrokeOutcome>({ KeystrokeOutcome::Posted }));
}

TEST_F(ApplicationActivationTest, TerminalGetsCtrlShift)
{
    // Replaces the editor window remembered in SetUp() with a terminal, so that Copy goes out as
    // Ctrl+Shift+C.
    m_windows->setRememberedWindow(kEditorWindow, application(true));
    post(Keystroke::Copy);
    m_windows->answerDeactivation(true);
    drain();
    ASSERT_EQ(m_keyEvents->postedKeystrokes().size(), 1U);
    EXPECT_EQ(m_keyEvents->postedKeystrokes()[0].character, U'c');
    EXPECT_EQ(m_keyEvents->postedKeystrokes()[0].modifiers, KeyModifiers::Control | KeyModifiers::Shift);
}

TEST_F(ApplicationActivationTest, WindowThatNeverBecameActiveGetsNothing)
{
    post();
    m_windows->answerDeactivation(false);
    drain();
    EXPECT_TRUE(m_keyEvents->postedKeystrokes().empty());
    EXPECT_EQ(m_outcomes, std::vector<KeystrokeOutcome>({ KeystrokeOutcome::NotActivated }));
}

TEST_F(ApplicationActivationTest, WindowThatLostTheFocusDuringTheWaitGetsNothing)
{
    // A held Shift keeps the keystroke waiting, which opens a gap between the window manager's
    // answer and the post.
    m_keyEvents->setHeldModifiers(KeyModifiers::Shift);
    post();
    m_windows->answerDeactivation(true);
    drain();
    // The focus goes before Shift is released, so the drain that would otherwise post finds the
    // window no longer active.
    m_windows->setActiveWindow(std::nullopt);
    m_keyEvents->setHeldModifiers(KeyModifiers::None);
    drain();
    EXPECT_TRUE(m_keyEvents->postedKeystrokes().empty());
    EXPECT_EQ(m_outcomes, std::vector<KeystrokeOutcome>({ KeystrokeOutcome::NotActivated }));
}

TEST_F(ApplicationActivationTest, FailedPostIsNoSuccess)
{
    // The window does become active here and the post itself fails, hence Failed and not
    // NotActivated.
    m_keyEvents->setHasDisplay(false);
    post();
    m_windows->answerDeactivation(true);
    drain();
    EXPECT_EQ(m_outcomes, std::vector<KeystrokeOutcome>({ KeystrokeOutcome::Failed }));
}

TEST_F(ApplicationActivationTest, GoneBeforeTheAnswerCallsNothing)
{
    post();
    // Destroyed while the answer is still outstanding: the late answer must neither post a key nor
    // run the callback.
    m_activation.reset();
    m_windows->answerDeactivation(true);
    drain();
    EXPECT_TRUE(m_keyEvents->postedKeystrokes().empty());
    EXPECT_TRUE(m_outcomes.empty());
}

} // namespace
} // namespace Tolvan
