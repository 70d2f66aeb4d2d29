#include "Recorder.h"

#include <TolvanApp/ApplicationActivation.h>

#include <TolvanAccessibilityAccess/AccessibilityServiceImpl.h>

#include <Platform/ApplicationResolver.h>
#include <Platform/KeyEventsImpl.h>
#include <Platform/WindowActivationImpl.h>
#include <Platform/WorkspaceImpl.h>

#include <MainLoop.h>
#include <WindowManagerRoundTrip.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace Tolvan {
namespace {


using X11Testing::activeWindow;
using X11Testing::Recorder;
using X11Testing::runTool;
using X11Testing::waitForWindowManager;
using Platform::kWindowManagerDeadline;

// The window manager has handled every request made so far and the focus
// changes that came of them: the second trip follows the focus events that
// the manager's answers to the first one's requests caused.
bool windowManagerCaughtUp()
{
    return Platform::roundTripThroughWindowManager() && Platform::roundTripThroughWindowManager();
}

// The real key events, which note whether a read of the held modifiers
// found Shift down.
class ShiftWatchingKeyEvents final : public Platform::KeyEvents {
public:
    bool sawShiftHeld() const { return m_sawShiftHeld; }

    // Platform::KeyEvents
    bool canPostEvents() const override { return m_real.canPostEvents(); }
    Platform::Status postKeystroke(char32_t character, Platform::KeyModifiers modifiers,
        Platform::UnmappedCharacter whenUnmapped) override
    {
        return m_real.postKeystroke(character, modifiers, whenUnmapped);
    }
    Platform::Result<Platform::KeyModifiers> heldModifiers() const override
    {
        auto held = m_real.heldModifiers();
        if (held && Platform::hasModifier(*held, Platform::KeyModifiers::Shift))
            m_sawShiftHeld = true;
        return held;
    }
    Platform::Result<bool> isNonModifierKeyHeld() const override { return m_real.isNonModifierKeyHeld(); }

private:
    Platform::KeyEventsImpl m_real;
    mutable bool m_sawShiftHeld = false;
};

// Tolvan's side: the real activation, key events and keystroke service, and
// one window of ours that takes the focus as the panel would.
class PasteIntoWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(waitForWindowManager()); }

    void SetUp() override
    {
        ASSERT_TRUE(m_desktopFiles.isValid());
        m_windows = std::make_shared<Platform::WindowActivationImpl>(std::make_shared<Platform::ApplicationResolver>(
            QStringList { m_desktopFiles.path() }, QLocale::c()));
        m_activation = std::make_unique<ApplicationActivation>(m_windows,
            std::make_shared<TolvanAccessibilityAccess::AccessibilityServiceImpl>(m_keyEvents));
    }

    void writeDesktopFile(const QString& id, const QByteArray& windowClass, const QByteArray& categories)
    {
        QFile file(m_desktopFiles.filePath(id + ".desktop"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=" + windowClass + "\nExec=false\nStartupWMClass="
            + windowClass + "\nCategories=" + categories + "\n");
    }

    // Our window takes the focus from the recorder.
    void takeFocus()
    {
        // On a desktop the user's window is in front long before ours; here
        // ours follows at once, and a starved loop would read the two
        // changes of the active window as one. The window to come back to is
        // heard first.
        const Platform::WindowId front = activeWindow();
        const auto windows = QGuiApplication::allWindows();
        const bool frontIsOurs = std::any_of(windows.begin(), windows.end(),
            [front](const QWindow* own) { return own->handle() && static_cast<Platform::WindowId>(own->winId()) == front; });
        if (front != 0 && !frontIsOurs) {
            ASSERT_TRUE(Platform::runMainLoopUntil(
                [this, front] { return m_windows->rememberedWindow() == std::optional<Platform::WindowId>(front); },
                kWindowManagerDeadline));
        }
        m_tolvanWindow = std::make_unique<QWidget>();
        m_tolvanWindow->resize(200, 100);
        m_tolvanWindow->winId();
        m_activation->activate(*m_tolvanWindow->windowHandle());
        // Qt too must know it has the focus: it defers an activation asked
        // for before the window is mapped, and would send it late.
        ASSERT_TRUE(Platform::runMainLoopUntil(
            [this] {
                return activeWindow() == static_cast<Platform::WindowId>(m_tolvanWindow->winId())
                    && m_tolvanWindow->windowHandle()->isActive();
            },
            kWindowManagerDeadline));
    }

    std::optional<KeystrokeOutcome> deactivateAndPost(Keystroke keystroke = Keystroke::Zorir)
    {
        std::optional<KeystrokeOutcome> outcome;
        m_activation->deactivateAndPost(keystroke, [&outcome](KeystrokeOutcome answer) { outcome = answer; });
        Platform::runMainLoopUntil([&outcome] { return outcome.has_value(); }, kWindowManagerDeadline);
        return outcome;
    }

    QTemporaryDir m_desktopFiles;
    std::shared_ptr<ShiftWatchingKeyEvents> m_keyEvents = std::make_shared<ShiftWatchingKeyEvents>();
    std::shared_ptr<Platform::WindowActivationImpl> m_windows;
    std::unique_ptr<ApplicationActivation> m_activation;
    std::unique_ptr<QWidget> m_tolvanWindow;
};

TEST_F(PasteIntoWindowTest, PasteReachesTheWindowTheUserLeft)
{
    Recorder recorder("Recorder");
    ASSERT_NE(recorder.window(), 0U);
    ASSERT_TRUE(recorder.activate());
    takeFocus();
    EXPECT_EQ(m_windows->rememberedWindow(), recorder.window());
    const auto application = m_activation->rememberedApplication();
    ASSERT_TRUE(application.has_value());
    EXPECT_EQ(application->windowClassName, QString("Recorder"));
    EXPECT_FALSE(application->isTerminalEmulator);

    QGuiApplication::clipboard()->setText("zorir from the history");
    EXPECT_EQ(deactivateAndPost(), KeystrokeOutcome::Posted);
    EXPECT_FALSE(m_tolvanWindow->isVisible()) << "our window is hidden";
    ASSERT_TRUE(recorder.waitForLine("paste ", kWindowManagerDeadline));
    EXPECT_TRUE(recorder.hasLine("paste zorir from the history"));
    EXPECT_EQ(recorder.keys(), QStringList({ "key v ctrl=1 shift=0" }));
}

// The window a paste goes to and the application the workspace names as
// the one the user works in are one memory: a window the user turned to
// after ours had the focus is the one both name, and the one typed into.
TEST_F(PasteIntoWindowTest, PasteAndWorkspaceFollowTheWindowTheUserTurnedToLast)
{
    Platform::WorkspaceImpl workspace(
        std::make_shared<Platform::ApplicationResolver>(QStringList { m_desktopFiles.path() }, QLocale::c()));
    Recorder first("FirstRecorder");
    Recorder second("SecondRecorder");
    // Mapped and focused by the window manager before the user turns away.
    ASSERT_TRUE(second.activate());
    ASSERT_TRUE(first.activate());
    // The property is read when its change comes in: the user's window must
    // have been seen in front before ours replaces it.
    ASSERT_TRUE(Platform::runMainLoopUntil(
        [&] { return m_windows->rememberedWindow() == std::optional<Platform::WindowId>(first.window()); },
        kWindowManagerDeadline));
    takeFocus();
    ASSERT_EQ(m_windows->rememberedWindow(), first.window());

    // The user clicks another program while ours is still shown, as with
    // the stack panel, which never takes the focus.
    ASSERT_TRUE(second.activate());
    ASSERT_TRUE(Platform::runMainLoopUntil(
        [&] { return m_windows->rememberedWindow() == std::optional<Platform::WindowId>(second.window()); },
        kWindowManagerDeadline));
    const auto menuBarOwner = workspace.menuBarOwningApplication();
    ASSERT_TRUE(menuBarOwner.has_value());
    EXPECT_EQ(menuBarOwner->windowClassName, QString("SecondRecorder"));
    ASSERT_TRUE(m_activation->rememberedApplication().has_value());
    EXPECT_EQ(m_activation->rememberedApplication()->windowClassName, QString("SecondRecorder"));

    QGuiApplication::clipboard()->setText("zorir to the last window");
    EXPECT_EQ(deactivateAndPost(), KeystrokeOutcome::Posted);
    ASSERT_TRUE(second.waitForLine("paste ", kWindowManagerDeadline));
    EXPECT_TRUE(second.hasLine("paste zorir to the last window"));
    EXPECT_TRUE(first.keys().isEmpty());
}

TEST_F(PasteIntoWindowTest, HeldShiftIsWaitedOut)
{
    Recorder recorder("Recorder");
    ASSERT_TRUE(recorder.activate());
    takeFocus();
    ASSERT_TRUE(runTool({ "xdotool", "keydown", "shift" }));
    std::optional<KeystrokeOutcome> outcome;
    m_activation->deactivateAndPost(Keystroke::Zorir, [&outcome](KeystrokeOutcome answer) { outcome = answer; });
    // Let go once the keystroke has been seen waiting for it. The waiting
    // polls on this loop, which stands still while xdotool runs.
    ASSERT_TRUE(Platform::runMainLoopUntil([&] { return m_keyEvents->sawShiftHeld() || outcome.has_value(); },
        kWindowManagerDeadline));
    EXPECT_FALSE(outcome.has_value()) << "answered while Shift was held";
    ASSERT_TRUE(runTool({ "xdotool", "keyup", "shift" }));
    ASSERT_TRUE(Platform::runMainLoopUntil([&] { return outcome.has_value(); }, kWindowManagerDeadline));
    EXPECT_EQ(outcome, KeystrokeOutcome::Posted);
    ASSERT_TRUE(recorder.waitForLine("key ", kWindowManagerDeadline));
    EXPECT_EQ(recorder.keys(), QStringList({ "key v ctrl=1 shift=0" }));
}

struct TerminalCase {
    const char* name;
    const char* windowClass;
    // Categories of a desktop file naming the window class, or none.
    const char* desktopFileCategories;
};

const TerminalCase kTerminalCases[] = {
    { "window_class_of_a_terminal", "XTerm", nullptr },
    { "desktop_file_lists_terminal_emulator", "RecTerm", "System;TerminalEmulator;" },
};

class TerminalPasteTest : public PasteIntoWindowTest, public testing::WithParamInterface<TerminalCase> {};

TEST_P(TerminalPasteTest, TerminalGetsCtrlShiftV)
{
    if (const char* categories = GetParam().desktopFileCategories)
        writeDesktopFile("org.example.RecTerm", GetParam().windowClass, categories);
    Recorder recorder(GetParam().windowClass);
    ASSERT_TRUE(recorder.activate());
    takeFocus();
    const auto application = m_activation->rememberedApplication();
    ASSERT_TRUE(application.has_value());
    EXPECT_TRUE(application->isTerminalEmulator);

    EXPECT_EQ(deactivateAndPost(), KeystrokeOutcome::Posted);
    ASSERT_TRUE(recorder.waitForLine("key ", kWindowManagerDeadline));
    EXPECT_EQ(recorder.keys(), QStringList({ "key v ctrl=1 shift=1" }));
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalPasteTest, testing::ValuesIn(kTerminalCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PasteIntoWindowTest, ClosedWindowGetsNothingAndNoOtherWindowDoes)
{
    Recorder bystander("Bystander");
    Recorder recorder("Recorder");
    ASSERT_TRUE(recorder.activate());
    takeFocus();
    recorder.close();
    ASSERT_TRUE(Platform::runMainLoopUntil(
        [this] { return !m_windows->rememberedWindow().has_value(); }, kWindowManagerDeadline));

    EXPECT_EQ(deactivateAndPost(), KeystrokeOutcome::NotActivated);
    // Whatever took the focus instead must not be typed into: a key typed
    // into it now comes after anything posted before.
    ASSERT_TRUE(bystander.activate());
    ASSERT_TRUE(runTool({ "xdotool", "key", "F2" }));
    ASSERT_TRUE(bystander.waitForLine("key f2", kWindowManagerDeadline));
    EXPECT_EQ(bystander.keys(), QStringList({ "key f2 ctrl=0 shift=0" }));
}

TEST_F(PasteIntoWindowTest, WindowTheManagerWillNotActivateGetsNothingAfterTheBound)
{
    Recorder recorder("Recorder");
    ASSERT_TRUE(recorder.activate());
    takeFocus();
    // Withdrawn but not destroyed: it is still remembered, yet no window
    // manager activates an unmapped window.
    ASSERT_TRUE(runTool({ "xdotool", "windowunmap", "--sync", QString::number(recorder.window()) }));
    ASSERT_EQ(m_windows->rememberedWindow(), recorder.window());

    std::optional<KeystrokeOutcome> outcome;
    m_activation->deactivateAndPost(Keystroke::Zorir, [&outcome](KeystrokeOutcome answer) { outcome = answer; });
    EXPECT_FALSE(outcome.has_value()) << "the answer never comes inside the call";
    ASSERT_TRUE(Platform::runMainLoopUntil([&outcome] { return outcome.has_value(); }, kWindowManagerDeadline));
    EXPECT_EQ(outcome, KeystrokeOutcome::NotActivated);
    EXPECT_TRUE(recorder.keys().isEmpty());
}

// ---- The keyboard left with no window -----------------------------------------

// A window of another client that the window manager never manages
// (override-redirect) and that takes the input focus: the window manager
// then names no active window, as when the focus goes nowhere.
class UnmanagedFocusTaker {
public:
    UnmanagedFocusTaker()
        : m_connection(xcb_connect(nullptr, nullptr))
        , m_window(xcb_generate_id(m_connection))
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const std::uint32_t overrideRedirect = 1;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 50, 50, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        xcb_map_window(m_connection, m_window);
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, m_window, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    ~UnmanagedFocusTaker() { xcb_disconnect(m_connection); }
    UnmanagedFocusTaker(const UnmanagedFocusTaker&) = delete;
    UnmanagedFocusTaker& operator=(const UnmanagedFocusTaker&) = delete;

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_window;
};

enum class FocusWent { toNoWindow, toAnotherProgram, toAnotherOfOurWindows };

struct LostFocusCase {
    const char* name;
    FocusWent went;
    // The remembered window is active again afterwards.
    bool givenBack;
};

const LostFocusCase kLostFocusCases[] = {
    { "no_window_gives_it_back", FocusWent::toNoWindow, true },
    { "another_program_keeps_it", FocusWent::toAnotherProgram, false },
    { "another_window_of_ours_keeps_it", FocusWent::toAnotherOfOurWindows, false },
};

class LostFocusTest : public PasteIntoWindowTest, public testing::WithParamInterface<LostFocusCase> {};

// Our window lost the keyboard and then hid, as the panel does when the
// focus leaves it: only a keyboard left with no window goes back to the
// window the user was in.
TEST_P(LostFocusTest, GoesBackOnlyWhenNoWindowHasIt)
{
    const LostFocusCase& row = GetParam();
    Recorder recorder("Recorder");
    ASSERT_TRUE(recorder.activate());
    takeFocus();
    ASSERT_EQ(m_windows->rememberedWindow(), recorder.window());

    std::unique_ptr<UnmanagedFocusTaker> taker;
    std::unique_ptr<Recorder> other;
    QWidget ours;
    Platform::WindowId holder = 0;
    switch (row.went) {
    case FocusWent::toNoWindow:
        taker = std::make_unique<UnmanagedFocusTaker>();
        ASSERT_TRUE(Platform::runMainLoopUntil([] { return activeWindow() == 0; }, kWindowManagerDeadline));
        break;
    case FocusWent::toAnotherProgram:
        other = std::make_unique<Recorder>("Other");
        ASSERT_TRUE(other->activate());
        holder = other->window();
        break;
    case FocusWent::toAnotherOfOurWindows:
        ours.resize(100, 100);
        ours.winId();
        m_activation->activate(*ours.windowHandle());
        holder = static_cast<Platform::WindowId>(ours.winId());
        ASSERT_TRUE(Platform::runMainLoopUntil([holder] { return activeWindow() == holder; }, kWindowManagerDeadline));
        break;
    }
    m_tolvanWindow->hide();
    m_activation->giveFocusBackIfLost();
    // Due after the check that follows the settling time, on the same loop.
    bool pastTheCheck = false;
    QTimer::singleShot(2 * Platform::WindowActivation::kFocusSettleTime, [&pastTheCheck] { pastTheCheck = true; });

    const Platform::WindowId expected = row.givenBack ? recorder.window() : holder;
    ASSERT_TRUE(Platform::runMainLoopUntil([expected] { return activeWindow() == expected; }, kWindowManagerDeadline))
        << "active: " << activeWindow();
    // Past the check and the window manager's answer to whatever it asked
    // for, it stays so.
    ASSERT_TRUE(Platform::runMainLoopUntil([&pastTheCheck] { return pastTheCheck; }));
    ASSERT_TRUE(windowManagerCaughtUp());
    EXPECT_EQ(activeWindow(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LostFocusTest, testing::ValuesIn(kLostFocusCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace Tolvan
