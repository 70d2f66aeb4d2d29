/*
 * Checks matchKey on hand-made events, and the key and modifier observers on a real window.
 * matchKey returns the first accepted key that fits the event, or none; modifiers must equal the
 * required ones unless they are ignored. Observers are tied to a view: they run while it is shown,
 * stop when it is hidden and go when it is deleted. They share the process-wide
 * LocalEventMonitors, so counts are compared with a value read just before.
 */
#include <TolvanUI/KeyboardEvents.h>

#include <Platform/ModifierBits.h>

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace TolvanUI {
namespace {

using Platform::Event;
using Platform::ModifierBit::kCapsLock;
using Platform::ModifierBit::kCommand;
using Platform::ModifierBit::kNumericPad;
using Platform::ModifierBit::kShift;

// Sets only what the rows vary; the other fields keep their defaults. Empty text stands for a key
// that gives no character.
Event keyDown(std::optional<std::int64_t> code, QString ignoringModifiers, std::uint64_t flags)
{
    Event event;
    event.keyCode = code;
    event.charactersIgnoringModifiers = std::move(ignoringModifiers);
    event.modifierFlags = flags;
    return event;
}

// expected is the entry of keys that matched, not a key built from the event, so two entries that
// accept the same event can be told apart.
struct MatchCase {
    const char* name;
    Event event;
    std::vector<KeyboardKey> keys;
    EventModifiers required;
    ModifierMatching matching;
    std::optional<KeyboardKey> expected;
};

const auto kReturn = KeyboardKey::keyCode(36);
const auto kV = KeyboardKey::key(u'v');

// Caps lock counts as a modifier, so Command with caps lock is not exactly Command; the numeric
// pad bit is dropped before comparing. With the text v, the list c, v passes over c and gives v.
const MatchCase kMatchCases[] = {
    { "command_return_by_code", keyDown(36, "\r", kCommand), { kReturn }, EventModifier::Command, ModifierMatching::Exact, kReturn },
    { "caps_lock_counts", keyDown(36, "\r", kCommand | kCapsLock), { kReturn }, EventModifier::Command, ModifierMatching::Exact, std::nullopt },
    { "ignoring_modifiers_matches_any", keyDown(36, "\r", kCommand | kCapsLock | kShift), { kReturn }, {}, ModifierMatching::Ignore, kReturn },
    { "numeric_pad_bit_is_dropped", keyDown(36, "\r", kCommand | kNumericPad), { kReturn }, EventModifier::Command, ModifierMatching::Exact, kReturn },
    { "no_text_never_matches_a_key", keyDown(9, "", 0), { kV, KeyboardKey::fromCharacter(u'v') }, {}, ModifierMatching::Exact, std::nullopt },
    { "no_text_can_match_a_code", keyDown(123, "", 0), { kV, KeyboardKey::keyCode(123) }, {}, ModifierMatching::Exact, KeyboardKey::keyCode(123) },
    { "key_compares_the_first_character", keyDown(9, "v", 0), { KeyboardKey::key(u'c'), kV }, {}, ModifierMatching::Exact, kV },
    { "first_accepted_key_wins", keyDown(9, "v", 0), { KeyboardKey::fromCharacter(u'v'), kV }, {}, ModifierMatching::Exact, KeyboardKey::fromCharacter(u'v') },
    { "empty_list_matches_nothing", keyDown(9, "v", 0), {}, {}, ModifierMatching::Ignore, std::nullopt },
};

class MatchKeyTest : public testing::TestWithParam<MatchCase> {};

TEST_P(MatchKeyTest, Matches)
{
    const auto& row = GetParam();
    EXPECT_EQ(matchKey(row.event, row.keys, row.required, row.matching), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchKeyTest, testing::ValuesIn(kMatchCases),
    [](const auto& row) { return std::string(row.param.name); });

// A window holding a view that starts hidden.
class KeyboardEventsTest : public testing::Test {
protected:
    KeyboardEventsTest()
    {
        auto* layout = new QVBoxLayout(&m_window);
        m_view = new QWidget;
        m_view->setMinimumSize(50, 50);
        m_view->hide();
        layout->addWidget(m_view);
        m_window.show();
        m_window.activateWindow();
        // Key events need the active window. This is an EXPECT because a fatal assertion cannot
        // return from a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_window));
    }

    QWidget m_window;
    QWidget* m_view {};
};

TEST_F(KeyboardEventsTest, RunsWhileTheViewIsShown)
{
    std::vector<KeyboardKey> matched;
    auto* events = onKeyDown(*m_view, { KeyboardKey::key(u'k') }, EventModifier::Command, ModifierMatching::Exact,
        [&](const KeyboardKey& key) { matched.push_back(key); });
    EXPECT_FALSE(events->monitor().isStarted());
    // Qt's control modifier arrives as Command. The view is still hidden, so nothing may match
    // yet.
    QTest::keyClick(m_window.windowHandle(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(matched.empty());
    m_view->show();
    EXPECT_TRUE(events->monitor().isStarted());
    QTest::keyClick(m_window.windowHandle(), Qt::Key_K, Qt::ControlModifier);
    // A click is a press and a release; only the press counts.
    EXPECT_EQ(matched.size(), 1u);
    m_window.hide();
    EXPECT_FALSE(events->monitor().isStarted());
}

TEST_F(KeyboardEventsTest, FlagsChangedGoesOnWithItsModifiers)
{
    m_view->show();
    std::vector<EventModifiers> seen;
    onModifierFlagsChanged(*m_view, [&](EventModifiers modifiers) { seen.push_back(modifiers); });
    Event flags;
    flags.type = Platform::EventType::FlagsChanged;
    flags.modifierFlags = kShift | kCommand;
    // False means the handler did not swallow the event, so it goes on past the monitors.
    EXPECT_FALSE(Platform::LocalEventMonitors::shared().dispatch(flags));
    EXPECT_EQ(seen, (std::vector<EventModifiers> { EventModifier::Shift | EventModifier::Command }));
}

TEST_F(KeyboardEventsTest, GoesWithItsView)
{
    m_view->show();
    const auto before = Platform::LocalEventMonitors::shared().count();
    onKeyUp(*m_view, [](const Event& event) { return event; });
    EXPECT_EQ(Platform::LocalEventMonitors::shared().count(), before + 1);
    // The child takes itself off its parent when deleted, so the window does not delete it again.
    delete m_view;
    EXPECT_EQ(Platform::LocalEventMonitors::shared().count(), before);
}

} // namespace
} // namespace TolvanUI
