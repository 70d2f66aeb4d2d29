#include <Platform/LocalEventMonitors.h>
#include <Platform/ModifierBits.h>

#include <MainLoop.h>
#include <X11TestDisplay.h>

#include <QAction>
#include <QLineEdit>
#include <QProcess>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace Platform {
namespace {

// Real key presses from the X server (xdotool through XTest) into a window
// with a Ctrl+K action and a focused line edit.
class LocalEventMonitorsX11Test : public testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&m_window);
        m_edit = new QLineEdit;
        layout->addWidget(m_edit);
        m_action = new QAction(&m_window);
        m_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
        QObject::connect(m_action, &QAction::triggered, [this] { ++m_triggered; });
        m_window.addAction(m_action);
        m_window.setGeometry(100, 100, 300, 100);
        m_window.show();
        ASSERT_TRUE(waitForKeyboardFocus(*m_window.windowHandle()));
        ASSERT_TRUE(runMainLoopUntil([&] { return m_edit->hasFocus(); }));
        m_token = LocalEventMonitors::shared().add(EventMask::kKeyDown | EventMask::kFlagsChanged,
            [this](const Event& event) -> std::optional<Event> {
                m_seen.push_back(event);
                if (m_swallow && event.type == EventType::KeyDown)
                    return std::nullopt;
                return event;
            });
    }

    void TearDown() override { LocalEventMonitors::shared().remove(m_token); }

    static void press(const char* keys)
    {
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QString::fromLatin1(keys) }), 0);
    }

    // Keys reach the window in the order they were pressed: once a later
    // "x" has been seen, everything the keys before it caused has happened.
    void pressThenAwaitMarker(const char* keys)
    {
        press(keys);
        press("x");
        ASSERT_TRUE(runMainLoopUntil([&] { return !keyDowns().empty() && keyDowns().back().characters == QStringLiteral("x"); }));
    }

    std::vector<Event> keyDowns() const
    {
        std::vector<Event> result;
        for (const auto& event : m_seen) {
            if (event.type == EventType::KeyDown)
                result.push_back(event);
        }
        return result;
    }

    QWidget m_window;
    QLineEdit* m_edit {};
    QAction* m_action {};
    int m_triggered { 0 };
    bool m_swallow { false };
    std::vector<Event> m_seen;
    LocalEventMonitors::Token m_token {};
};

TEST_F(LocalEventMonitorsX11Test, ASwallowedKeyFiresNoShortcut)
{
    m_swallow = true;
    pressThenAwaitMarker("ctrl+k");
    ASSERT_EQ(keyDowns().size(), 2u);
    // "k" sits at virtual key code 40, whatever the layout.
    EXPECT_EQ(keyDowns()[0].keyCode, 40);
    EXPECT_EQ(keyDowns()[0].modifierFlags, ModifierBit::kCommand);
    EXPECT_EQ(keyDowns()[0].charactersIgnoringModifiers, QStringLiteral("k"));
    EXPECT_EQ(m_triggered, 0);
}

TEST_F(LocalEventMonitorsX11Test, AKeyLetGoIsSeenOnceAndFiresItsShortcut)
{
    pressThenAwaitMarker("ctrl+k");
    EXPECT_EQ(m_triggered, 1);
    EXPECT_EQ(keyDowns().size(), 2u);
    // Ctrl went down and up around it: two flags-changed events.
    std::vector<std::uint64_t> flags;
    for (const auto& event : m_seen) {
        if (event.type == EventType::FlagsChanged)
            flags.push_back(event.modifierFlags);
    }
    EXPECT_EQ(flags, (std::vector<std::uint64_t> { ModifierBit::kCommand, 0 }));
}

TEST_F(LocalEventMonitorsX11Test, TypedTextStillReachesTheFocusedWidget)
{
    press("v");
    ASSERT_TRUE(runMainLoopUntil([&] { return m_edit->text() == QStringLiteral("v"); }));
    ASSERT_EQ(keyDowns().size(), 1u);
    EXPECT_EQ(keyDowns()[0].keyCode, 9);
    EXPECT_EQ(keyDowns()[0].characters, QStringLiteral("v"));
}

} // namespace
} // namespace Platform
