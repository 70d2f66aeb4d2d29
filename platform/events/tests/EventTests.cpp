/*
 * Builds Qt key events by hand and checks the platform Event made from them: its kind, key code,
 * characters and modifier flags. Ordinary keys go through fromKeyEvent in a table of cases and
 * modifier keys through flagsChangedFrom, while the last test pins the bits of the event masks.
 */
#include <Platform/Event.h>
#include <Platform/ModifierBits.h>

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace Platform {
namespace {

struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    std::uint32_t scanCode;
    QString text;
    // Empty when the key has no code, which differs from 0, itself a value a code could take.
    std::optional<std::int64_t> keyCode;
    QString characters;
    // Differs from `characters` only for Ctrl+V, where the control character 0x16 becomes \"v\"
    // again; Shift still counts, so Shift+V stays \"V\".
    QString ignoringModifiers;
};

// Scan codes are an evdev keyboard's X keycodes.
const KeyCase kKeyCases[] = {
    { "plain_v", Qt::Key_V, Qt::NoModifier, 55, "v", 9, "v", "v" },
    { "shift_v_keeps_capital", Qt::Key_V, Qt::ShiftModifier, 55, "V", 9, "V", "V" },
    { "ctrl_v_ignores_ctrl", Qt::Key_V, Qt::ControlModifier, 55, "\x16", 9, "\x16", "v" },
    { "ctrl_return_is_carriage_return", Qt::Key_Return, Qt::ControlModifier, 36, "", 36, "\r", "\r" },
    { "left_arrow_types_nothing", Qt::Key_Left, Qt::NoModifier, 113, "", 123, "", "" },
    { "print_has_no_key_code", Qt::Key_Print, Qt::NoModifier, 107, "", std::nullopt, "", "" },
};

class EventKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(EventKeyTest, TranslatesKeyEvent)
{
    const auto& row = GetParam();
    const QKeyEvent key(QEvent::KeyPress, row.key, row.modifiers, row.scanCode, 0, 0, row.text);
    const auto event = Event::fromKeyEvent(key, nullptr);
    EXPECT_EQ(event.type, EventType::KeyDown);
    EXPECT_EQ(event.keyCode, row.keyCode);
    EXPECT_EQ(event.characters, row.characters);
    EXPECT_EQ(event.charactersIgnoringModifiers, row.ignoringModifiers);
    EXPECT_EQ(event.modifierFlags, modifierBits(row.modifiers));
}

INSTANTIATE_TEST_SUITE_P(Cases, EventKeyTest, testing::ValuesIn(kKeyCases),
    [](const auto& row) { return std::string(row.param.name); });

// The changed key's own bit has to be worked in. The press carries only Control yet must give
// command and shift; the release still carries Shift yet must give command alone.
TEST(EventTest, FlagsChangedCarriesTheFlagsAfterTheChange)
{
    // Qt reports a Shift press with the modifiers held before it.
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier, 50, 0, 0x4);
    EXPECT_EQ(Event::flagsChangedFrom(press, nullptr).modifierFlags, ModifierBit::kCommand | ModifierBit::kShift);
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier, 50, 0, 0x5);
    const auto event = Event::flagsChangedFrom(release, nullptr);
    EXPECT_EQ(event.type, EventType::FlagsChanged);
    EXPECT_EQ(event.modifierFlags, ModifierBit::kCommand);
    EXPECT_EQ(event.keyCode, 56);
}

// The literals are single bits: 16 is bit 4, 1024 bit 10, 4096 bit 12 and 0x400000 bit 22. A kind
// that moves to another bit fails here.
TEST(EventTest, MaskBitsFollowTheKinds)
{
    EXPECT_EQ(eventMaskBit(EventType::LeftMouseDown), EventMask::kLeftMouseDown);
    EXPECT_EQ(eventMaskBit(EventType::RightMouseUp), 16u);
    EXPECT_EQ(eventMaskBit(EventType::KeyDown), 1024u);
    EXPECT_EQ(eventMaskBit(EventType::FlagsChanged), 4096u);
    EXPECT_EQ(eventMaskBit(EventType::ScrollWheel), 0x400000u);
}

} // namespace
} // namespace Platform
