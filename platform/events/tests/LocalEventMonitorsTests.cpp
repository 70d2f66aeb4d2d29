/*
 * Sends key and mouse events to the window handle of a shown widget and checks both what the
 * monitors record and what still reaches the widgets. Tests add recorders through the fixture,
 * which keeps the tokens so that TearDown can take them out of the shared registry again. A
 * recorder lets an event go on by returning it and swallows it by returning nothing.
 */
#include <Platform/LocalEventMonitors.h>
#include <Platform/ModifierBits.h>

#include <QAction>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace Platform {
namespace {

// A shown window with a focused line edit, a button, and a window-wide
// Ctrl+K action; monitors are removed after each test.
class LocalEventMonitorsTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&m_window);
        m_edit = new QLineEdit;
        m_button = new QPushButton(QStringLiteral("Button"));
        layout->addWidget(m_edit);
        layout->addWidget(m_button);
        m_action = new QAction(&m_window);
        m_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
        m_window.addAction(m_action);
        m_window.show();
        m_window.activateWindow();
        // Keys sent to the window reach the line edit only through focus, which needs an active
        // window. A failed assertion here makes gtest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        m_edit->setFocus();
    }

    void TearDown() override
    {
        for (const auto token : m_tokens)
            LocalEventMonitors::shared().remove(token);
    }

    // Records each event; swallows those whose kind is in `swallow`.
    void addRecorder(std::uint64_t mask, std::vector<Event>& seen, std::uint64_t swallow = 0)
    {
        // Holds `seen` by reference, so no event may come between the end of the test body, where
        // the vector dies, and TearDown.
        m_tokens.push_back(LocalEventMonitors::shared().add(mask, [&seen, swallow](const Event& event) -> std::optional<Event> {
            seen.push_back(event);
            if (swallow & eventMaskBit(event.type))
                return std::nullopt;
            return event;
        }));
    }

    // Delivers the event before returning, so a test can check the result at once. The timestamp
    // is the caller's, which keeps click counting independent of how fast the test runs.
    void sendMouse(QEvent::Type type, QPoint position, std::uint64_t timestamp)
    {
        const QPoint global = m_window.mapToGlobal(position);
        // The buttons argument is the state after the event, so a release of the only button
        // carries none.
        QMouseEvent event(type, position, position, global, Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        event.setTimestamp(timestamp);
        QCoreApplication::sendEvent(m_window.windowHandle(), &event);
    }

    QWindow* handle() { return m_window.windowHandle(); }

    // Owns the widgets and the action below through Qt's parent links; the plain pointers are
    // valid as long as it lives.
    QWidget m_window;
    QLineEdit* m_edit {};
    QPushButton* m_button {};
    QAction* m_action {};
    std::vector<LocalEventMonitors::Token> m_tokens;
};

constexpr std::uint64_t kKeys = EventMask::kKeyDown | EventMask::kKeyUp | EventMask::kFlagsChanged;

// One click is a press and a release, hence two records. An event recorded again on its way from
// the window to the line edit would raise the number.
TEST_F(LocalEventMonitorsTest, SeesEachKeyOnceAndLetsItGoOn)
{
    std::vector<Event> seen;
    addRecorder(kKeys, seen);
    QTest::keyClick(handle(), Qt::Key_A);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].type, EventType::KeyDown);
    EXPECT_EQ(seen[0].characters, QStringLiteral("a"));
    EXPECT_EQ(seen[1].type, EventType::KeyUp);
    EXPECT_EQ(m_edit->text(), QStringLiteral("a"));
}

TEST_F(LocalEventMonitorsTest, AShortcutKeyIsSeenOnceAndStillFires)
{
    std::vector<Event> seen;
    addRecorder(EventMask::kKeyDown, seen);
    QSignalSpy triggered(m_action, &QAction::triggered);
    QTest::keyClick(handle(), Qt::Key_K, Qt::ControlModifier);
    // The mask leaves out key releases, so a single record stands for the whole click, and one
    // more would mean the shortcut handling had shown the press twice.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].modifierFlags, ModifierBit::kCommand);
    EXPECT_EQ(seen[0].charactersIgnoringModifiers, QStringLiteral("k"));
    EXPECT_EQ(triggered.count(), 1);
}

TEST_F(LocalEventMonitorsTest, ASwallowedKeyFiresNoShortcutAndReachesNoWidget)
{
    std::vector<Event> seen;
    addRecorder(EventMask::kKeyDown, seen, EventMask::kKeyDown);
    QSignalSpy triggered(m_action, &QAction::triggered);
    QTest::keyClick(handle(), Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(handle(), Qt::Key_A);
    // Both keys were recorded, so the empty line edit and the silent action below come from
    // swallowing and not from keys that never arrived.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(triggered.count(), 0);
    EXPECT_EQ(m_edit->text(), QString());
}

// Monitors run in the order they were added; the first returns nothing, so the second is not
// asked.
TEST_F(LocalEventMonitorsTest, ASwallowedEventSkipsLaterMonitors)
{
    std::vector<Event> first;
    std::vector<Event> second;
    addRecorder(EventMask::kKeyDown, first, EventMask::kKeyDown);
    addRecorder(EventMask::kKeyDown, second);
    QTest::keyClick(handle(), Qt::Key_A);
    EXPECT_EQ(first.size(), 1u);
    EXPECT_TRUE(second.empty());
}

TEST_F(LocalEventMonitorsTest, ModifierKeysGiveFlagsChangedOnly)
{
    std::vector<Event> seen;
    addRecorder(kKeys, seen);
    // As X11 reports them: each with the state from before the key.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, 50, 0, 0);
    press.setTimestamp(7000);
    QCoreApplication::sendEvent(handle(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, 50, 0, 0x1);
    release.setTimestamp(7050);
    QCoreApplication::sendEvent(handle(), &release);
    // The mask also takes key downs and key ups, so exactly two records show that Shift produced
    // neither.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].type, EventType::FlagsChanged);
    EXPECT_EQ(seen[0].modifierFlags, ModifierBit::kShift);
    EXPECT_EQ(seen[1].type, EventType::FlagsChanged);
    EXPECT_EQ(seen[1].modifierFlags, 0u);
}

TEST_F(LocalEventMonitorsTest, CountsTripleClicksAndSeesEachPressOnce)
{
    std::vector<Event> seen;
    addRecorder(EventMask::kLeftMouseDown | EventMask::kLeftMouseUp, seen);
    const QPoint inside = m_button->geometry().center();
    std::uint64_t time = 1000;
    for (int click = 0; click < 3; ++click) {
        // Presses fall at 1050, 1150 and 1250 and releases 50 after each, close enough in time and
        // place to count as one series. A release carries the count of its press.
        sendMouse(QEvent::MouseButtonPress, inside, time += 50);
        sendMouse(QEvent::MouseButtonRelease, inside, time += 50);
    }
    std::vector<int> pressCounts;
    std::vector<int> releaseCounts;
    for (const auto& event : seen)
        (event.type == EventType::LeftMouseDown ? pressCounts : releaseCounts).push_back(event.clickCount);
    EXPECT_EQ(pressCounts, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(releaseCounts, (std::vector<int> { 1, 2, 3 }));
}

TEST_F(LocalEventMonitorsTest, ASwallowedClickNeverReachesTheButton)
{
    std::vector<Event> seen;
    addRecorder(EventMask::kLeftMouseDown | EventMask::kLeftMouseUp, seen,
        EventMask::kLeftMouseDown | EventMask::kLeftMouseUp);
    QSignalSpy clicked(m_button, &QPushButton::clicked);
    const QPoint inside = m_button->geometry().center();
    sendMouse(QEvent::MouseButtonPress, inside, 5000);
    sendMouse(QEvent::MouseButtonRelease, inside, 5050);
    // The press and the release were both seen, so the missing click is the monitor's doing.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(LocalEventMonitorsTest, RemovedMonitorsSeeNothing)
{
    std::vector<Event> seen;
    // Compared with the count from before and not with zero, so monitors registered elsewhere do
    // not matter.
    const auto before = LocalEventMonitors::shared().count();
    addRecorder(kKeys, seen);
    LocalEventMonitors::shared().remove(m_tokens.back());
    // Removing a token twice must do nothing. TearDown relies on that too, as the token is still
    // in m_tokens and is removed a third time.
    LocalEventMonitors::shared().remove(m_tokens.back());
    EXPECT_EQ(LocalEventMonitors::shared().count(), before);
    QTest::keyClick(handle(), Qt::Key_A);
    EXPECT_TRUE(seen.empty());
}

} // namespace
} // namespace Platform
