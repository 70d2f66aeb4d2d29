#include <TolvanShortcut/DIRegistrations.h>
#include <TolvanShortcut/ShortcutRecorderButton.h>

#include "MainLoop.h"
#include "X11TestClient.h"

#include <PointerPlace.h>

#include <Platform/Beep.h>
#include <Platform/LocalEventMonitors.h>

#include <TolvanLocalization/Localized.h>

#include <QAction>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace TolvanShortcut {
namespace {

// Xvfb's keymap is evdev: "j" is keycode 44.
constexpr xcb_keycode_t kJKeycode = 44;
constexpr std::uint16_t kNumLockMask = XCB_MOD_MASK_2;

const Shortcut kCtrlShiftV(9, ModifierFlags::kShift | ModifierFlags::kCommand);

using Platform::kWindowManagerDeadline;

using x11test::OtherClient;
using x11test::xdotool;

// A window that holds a recorder, with a Ctrl+W action, and that notes the
// keys that reach it.
class RecorderWindow final : public QWidget {
public:
    explicit RecorderWindow(std::optional<Shortcut> shortcut)
    {
        auto* layout = new QVBoxLayout(this);
        recorder = new ShortcutRecorderButton(shortcut, [this](const Shortcut& s) { detected.push_back(s); }, this);
        layout->addWidget(recorder);
        auto* close = new QAction(this);
        close->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_W));
        connect(close, &QAction::triggered, this, [this] { ++closeActions; });
        addAction(close);
        resize(240, 80);
    }

    ShortcutRecorderButton* recorder;
    std::vector<Shortcut> detected;
    std::vector<int> keys;
    int closeActions { 0 };

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

class ShortcutRecorderX11Test : public testing::Test {
protected:
    // Runs `body` against the real registrations, in a container scope of its
    // own, with a shown, active window. A monitor added before the recorder's
    // counts each key and modifier event, so a test can wait for one to be
    // handled.
    template<typename Body>
    void withWindow(std::optional<Shortcut> shortcut, Body&& body)
    {
        Platform::setBeepHandler([this] { ++m_beeps; });
        const auto observer = Platform::LocalEventMonitors::shared().add(ShortcutRecorderViewModel::kEventMask,
            [this](const Platform::Event& event) -> std::optional<Platform::Event> {
                ++m_events;
                if (event.type == Platform::EventType::KeyDown)
                    m_lastKeyDownFlags = event.modifierFlags;
                return event;
            });
        TolvanDI::DI::withMocks([&] {
            RecorderWindow window(shortcut);
            window.show();
            window.activateWindow();
            ASSERT_TRUE(Platform::runMainLoopUntil([&] { return window.isActiveWindow(); }, kWindowManagerDeadline));
            body(window);
        });
        Platform::LocalEventMonitors::shared().remove(observer);
        Platform::setBeepHandler({});
    }

    // Sends keys and waits until the application saw `events` more of them.
    void press(const QStringList& arguments, int events = 1)
    {
        const int before = m_events;
        ASSERT_TRUE(xdotool(arguments));
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return m_events >= before + events; }));
    }

    static void click(QWidget& widget)
    {
        const QPoint point = widget.mapToGlobal(widget.rect().center());
        // Without --sync, which waits forever when the pointer is already there.
        ASSERT_TRUE(xdotool({ "mousemove", QString::number(point.x()), QString::number(point.y()) }));
        // A window that has just gone (the alert) leaves the window manager's
        // frame over the point until the manager takes it down, late when it
        // is starved; a click before then is the frame's.
        const auto target = static_cast<std::uint32_t>(widget.window()->winId());
        ASSERT_TRUE(Platform::runMainLoopUntil(
            [&] {
                const Platform::PointerPlace place = Platform::pointerPlace();
                return place.position == point && place.isOver(target);
            },
            kWindowManagerDeadline))
            << "another window stays over the point";
        ASSERT_TRUE(xdotool({ "click", "1" }));
    }

    static void startRecording(RecorderWindow& window)
    {
        click(*window.recorder);
        // The window manager holds each click first for its own
        // click-to-focus: what a click does comes after the manager's turn.
        ASSERT_TRUE(Platform::runMainLoopUntil(
            [&] { return window.recorder->viewModel().isMonitoring(); }, kWindowManagerDeadline));
    }

    void TearDown() override
    {
        OtherClient probe;
        if (probe.modifierState() & kNumLockMask)
            xdotool({ "key", "Num_Lock" });
    }

    int m_events { 0 };
    int m_beeps { 0 };
    std::optional<std::uint64_t> m_lastKeyDownFlags;
};

TEST_F(ShortcutRecorderX11Test, HeldModifiersShowThenACombinationIsRecorded)
{
    withWindow(std::nullopt, [&](RecorderWindow& window) {
        EXPECT_EQ(window.recorder->labelText(), "None");
        startRecording(window);
        EXPECT_EQ(window.recorder->labelText(), "Recording");
        EXPECT_EQ(window.recorder->toolTip(), "Cancel");
        EXPECT_FALSE(window.recorder->removeButton()->isVisible());

        press({ "keydown", "ctrl" });
        EXPECT_EQ(window.recorder->labelText(), "Ctrl+");
        press({ "keyup", "ctrl" });
        EXPECT_EQ(window.recorder->labelText(), "Ctrl+");

        press({ "key", "ctrl+k" }, 2);
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return !window.detected.empty(); }));
        EXPECT_EQ(window.detected, std::vector<Shortcut> { Shortcut(40, ModifierFlags::kCommand) });
        EXPECT_EQ(window.recorder->labelText(), "Ctrl+K");
        EXPECT_TRUE(window.recorder->removeButton()->isVisible());
        EXPECT_TRUE(window.recorder->toolTip().isEmpty());
    });
}

TEST_F(ShortcutRecorderX11Test, ShiftLetterBeepsAndReachesTheWindowThenAltLetterIsAccepted)
{
    withWindow(std::nullopt, [&](RecorderWindow& window) {
        startRecording(window);
        ASSERT_TRUE(xdotool({ "key", "shift+a" }));
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return !window.keys.empty(); }));
        EXPECT_EQ(window.keys, std::vector<int> { Qt::Key_A });
        EXPECT_EQ(m_beeps, 1);
        EXPECT_TRUE(window.recorder->viewModel().isMonitoring());

        ASSERT_TRUE(xdotool({ "key", "alt+a" }));
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return !window.detected.empty(); }));
        EXPECT_EQ(window.detected, std::vector<Shortcut> { Shortcut(0, ModifierFlags::kOption) });
        EXPECT_EQ(window.recorder->labelText(), "Alt+A");
    });
}

TEST_F(ShortcutRecorderX11Test, ASecondClickGoesBackWithoutDetecting)
{
    withWindow(kCtrlShiftV, [&](RecorderWindow& window) {
        EXPECT_EQ(window.recorder->labelText(), "Ctrl+Shift+V");
        startRecording(window);
        click(*window.recorder);
        ASSERT_TRUE(Platform::runMainLoopUntil(
            [&] { return !window.recorder->viewModel().isMonitoring(); }, kWindowManagerDeadline));
        EXPECT_EQ(window.recorder->labelText(), "Ctrl+Shift+V");
        EXPECT_TRUE(window.detected.empty());
    });
}

struct ClearingKeyCase {
    const char* name;
    const char* key;
    bool numLock;
    // What the recorder shows after it.
    const char* shown;
};

void PrintTo(const ClearingKeyCase& row, std::ostream* out) { *out << row.name; }

// Escape gives up and shows the shortcut kept; the other two clear.
const ClearingKeyCase kClearingKeys[] = {
    { "escape", "Escape", false, "Ctrl+Shift+V" },
    { "backspace", "BackSpace", false, "None" },
    { "delete", "Delete", false, "None" },
    { "escape_with_num_lock", "Escape", true, "Ctrl+Shift+V" },
    { "backspace_with_num_lock", "BackSpace", true, "None" },
    { "delete_with_num_lock", "Delete", true, "None" },
};

class ShortcutRecorderClearingX11Test : public ShortcutRecorderX11Test,
                                        public testing::WithParamInterface<ClearingKeyCase> {};

TEST_P(ShortcutRecorderClearingX11Test, AnUnmodifiedClearingKeyEndsRecording)
{
    if (GetParam().numLock) {
        ASSERT_TRUE(xdotool({ "key", "Num_Lock" }));
        OtherClient probe;
        ASSERT_TRUE(probe.modifierState() & kNumLockMask);
    }
    withWindow(kCtrlShiftV, [&](RecorderWindow& window) {
        startRecording(window);
        ASSERT_TRUE(xdotool({ "key", GetParam().key }));
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return !window.recorder->viewModel().isMonitoring(); }));
        EXPECT_EQ(window.recorder->labelText(), GetParam().shown);
        EXPECT_TRUE(window.detected.empty());
        EXPECT_TRUE(window.keys.empty());
        // Num Lock is lock state: the key arrives with no modifier bit at all.
        EXPECT_EQ(m_lastKeyDownFlags, std::optional<std::uint64_t>(0));
    });
}

INSTANTIATE_TEST_SUITE_P(Keys, ShortcutRecorderClearingX11Test, testing::ValuesIn(kClearingKeys),
    [](const testing::TestParamInfo<ClearingKeyCase>& rowInfo) { return std::string(rowInfo.param.name); });

TEST_F(ShortcutRecorderX11Test, CtrlWClearsAndRunsTheWindowsAction)
{
    withWindow(kCtrlShiftV, [&](RecorderWindow& window) {
        startRecording(window);
        ASSERT_TRUE(xdotool({ "key", "ctrl+w" }));
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return window.closeActions == 1; }));
        EXPECT_EQ(window.recorder->labelText(), "None");
        EXPECT_FALSE(window.recorder->viewModel().isMonitoring());
        EXPECT_TRUE(window.detected.empty());
    });
}

struct HeldCombinationCase {
    const char* name;
    // The locks with which the other client holds Ctrl+Alt+J.
    std::uint16_t locks;
};

void PrintTo(const HeldCombinationCase& row, std::ostream* out) { *out << row.name; }

// Held as a desktop's shortcut daemon holds it (plain, and with each lock),
// the press goes to that client unless the recorder holds the keyboard;
// held only with Num Lock, which is off, the press would reach the recorder
// anyway and the check, which tries every lock variant, finds it taken.
const HeldCombinationCase kHeldCombinations[] = {
    { "plainly", 0 },
    { "only_with_num_lock", kNumLockMask },
};

class ShortcutRecorderHeldX11Test : public ShortcutRecorderX11Test,
                                    public testing::WithParamInterface<HeldCombinationCase> {};

TEST_P(ShortcutRecorderHeldX11Test, ACombinationAnotherClientHoldsShowsTheAlertOnceAndKeepsTheShortcut)
{
    OtherClient other;
    ASSERT_EQ(other.grab(kJKeycode, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | GetParam().locks), 0);
    withWindow(kCtrlShiftV, [&](RecorderWindow& window) {
        startRecording(window);
        EXPECT_TRUE(other.keyboardIsGrabbed());
        ASSERT_TRUE(xdotool({ "key", "ctrl+alt+j" }));
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return window.recorder->alert() != nullptr; }));
        QMessageBox* alert = window.recorder->alert();
        EXPECT_EQ(window.recorder->labelText(), "Ctrl+Shift+V");
        EXPECT_TRUE(Platform::runMainLoopUntil([&] { return !other.keyboardIsGrabbed(); }));
        EXPECT_TRUE(window.detected.empty());
        EXPECT_TRUE(alert->text().startsWith("This combination cannot be used"));
        EXPECT_EQ(alert->textFormat(), Qt::PlainText);
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        ASSERT_EQ(alert->buttons().size(), 1);
        EXPECT_EQ(alert->buttons().front()->text(), "OK");

        alert->buttons().front()->click();
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return window.recorder->alert() == nullptr; }));
        EXPECT_FALSE(window.recorder->viewModel().shortcutValidatorError.value().has_value());
        Platform::drainMainQueue();
        EXPECT_EQ(window.recorder->alert(), nullptr);

        // The alert gave the keyboard back to the window.
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return window.isActiveWindow(); }, kWindowManagerDeadline));
        startRecording(window);
        ASSERT_TRUE(xdotool({ "key", "ctrl+alt+j" }));
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return window.recorder->alert() != nullptr; }));
    });
}

INSTANTIATE_TEST_SUITE_P(Grabs, ShortcutRecorderHeldX11Test, testing::ValuesIn(kHeldCombinations),
    [](const testing::TestParamInfo<HeldCombinationCase>& rowInfo) { return std::string(rowInfo.param.name); });

TEST_F(ShortcutRecorderX11Test, EscapeAfterHeldModifiersShowsTheKeptShortcut)
{
    withWindow(kCtrlShiftV, [&](RecorderWindow& window) {
        startRecording(window);
        press({ "keydown", "ctrl" });
        press({ "keydown", "alt" });
        EXPECT_EQ(window.recorder->labelText(), "Ctrl+Alt+");
        press({ "keyup", "alt" });
        press({ "keyup", "ctrl" });
        ASSERT_TRUE(xdotool({ "key", "Escape" }));
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return !window.recorder->viewModel().isMonitoring(); }));
        EXPECT_EQ(window.recorder->labelText(), "Ctrl+Shift+V");
        OtherClient probe;
        EXPECT_TRUE(Platform::runMainLoopUntil([&] { return !probe.keyboardIsGrabbed(); }));
        EXPECT_TRUE(window.detected.empty());
    });
}

TEST_F(ShortcutRecorderX11Test, LeavingTheWindowGivesUpAndLetsTheKeyboardGo)
{
    withWindow(kCtrlShiftV, [&](RecorderWindow& window) {
        QWidget elsewhere;
        elsewhere.resize(120, 60);
        elsewhere.show();
        // Mapped and once active, so that the window manager's focus of a
        // new window cannot come in the middle of what follows.
        elsewhere.activateWindow();
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return elsewhere.isActiveWindow(); }, kWindowManagerDeadline));
        window.activateWindow();
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return window.isActiveWindow(); }, kWindowManagerDeadline));
        startRecording(window);
        OtherClient probe;
        ASSERT_TRUE(probe.keyboardIsGrabbed());
        // The user clicks into the other window.
        click(elsewhere);
        ASSERT_TRUE(Platform::runMainLoopUntil(
            [&] { return !window.recorder->viewModel().isMonitoring(); }, kWindowManagerDeadline));
        EXPECT_EQ(window.recorder->labelText(), "Ctrl+Shift+V");
        // The release reaches the server with Qt's next flush.
        EXPECT_TRUE(Platform::runMainLoopUntil([&] { return !probe.keyboardIsGrabbed(); }));
        EXPECT_TRUE(window.detected.empty());
    });
}

TEST_F(ShortcutRecorderX11Test, TheRemoveButtonClearsWithoutDetecting)
{
    withWindow(kCtrlShiftV, [&](RecorderWindow& window) {
        ASSERT_TRUE(window.recorder->removeButton()->isVisible());
        EXPECT_EQ(window.recorder->removeButton()->toolTip(), "Remove");
        click(*window.recorder->removeButton());
        ASSERT_TRUE(Platform::runMainLoopUntil(
            [&] { return window.recorder->labelText() == "None"; }, kWindowManagerDeadline));
        EXPECT_FALSE(window.recorder->removeButton()->isVisible());
        EXPECT_FALSE(window.recorder->viewModel().isMonitoring());
        EXPECT_TRUE(window.detected.empty());
    });
}

} // namespace
} // namespace TolvanShortcut
