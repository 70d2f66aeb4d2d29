#include <TolvanShortcut/ShortcutRecorderViewModel.h>

#include "FakeHotKeyCenter.h"
#include "ShortcutTestSupport.h"

#include <Platform/Beep.h>
#include <Platform/LocalEventMonitors.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace TolvanShortcut {
namespace {

using State = ShortcutRecorderViewModel::State;
using Title = ShortcutRecorderViewModel::Title;

constexpr std::uint64_t kShift = ModifierFlags::kShift;
constexpr std::uint64_t kOption = ModifierFlags::kOption;
constexpr std::uint64_t kCommand = ModifierFlags::kCommand;
constexpr std::uint64_t kCapsLock = ModifierFlags::kCapsLock;
constexpr std::uint64_t kNumericPad = ModifierFlags::kNumericPad;

// Virtual key codes: a 0, v 9, w 13, q 12, k 40, j 38, left Command 55.
constexpr std::int64_t kA = 0;
constexpr std::int64_t kV = 9;
constexpr std::int64_t kW = 13;
constexpr std::int64_t kQ = 12;
constexpr std::int64_t kK = 40;
constexpr std::int64_t kJ = 38;
constexpr std::int64_t kCommandKey = 55;

// A validator whose answers the test sets: valid when a held modifier is
// there (Shift alone is not enough), and taken for the combinations listed.
class FakeShortcutValidator final : public ShortcutValidator {
public:
    std::set<std::pair<std::int64_t, std::uint64_t>> taken;
    int takenChecks { 0 };

    bool allowAnyShortcutWithOptionModifier() const override { return true; }
    void setAllowAnyShortcutWithOptionModifier(bool) override { }
    bool isValid(std::int64_t, ModifierFlags flags) const override
    {
        return (flags.rawValue & (kOption | kCommand | ModifierFlags::kControl)) != 0;
    }
    std::optional<ShortcutValidatorError> isTakenBySystem(std::int64_t keyCode, ModifierFlags flags) override
    {
        ++takenChecks;
        if (taken.contains({ keyCode, flags.rawValue & 0x1F0000 }))
            return ShortcutValidatorError { QStringLiteral("Held by another application.") };
        return std::nullopt;
    }
};

Platform::Event keyDown(std::int64_t keyCode, std::uint64_t flags)
{
    Platform::Event event;
    event.type = Platform::EventType::KeyDown;
    event.keyCode = keyCode;
    event.modifierFlags = flags;
    return event;
}

Platform::Event flagsChanged(std::int64_t keyCode, std::uint64_t flags)
{
    Platform::Event event = keyDown(keyCode, flags);
    event.type = Platform::EventType::FlagsChanged;
    return event;
}

class ShortcutRecorderFixture {
protected:
    ShortcutRecorderFixture()
    {
        for (const auto& [code, text] : std::vector<std::pair<std::int64_t, QString>> {
                 { kA, "a" }, { kV, "v" }, { kW, "w" }, { kQ, "q" }, { kK, "k" }, { kJ, "j" } })
            m_center->setKeyCharacters(code, text);
        Platform::setBeepHandler([this] { ++m_beeps; });
    }
    ~ShortcutRecorderFixture() { Platform::setBeepHandler({}); }

    // Runs `body` with the container answering the fake center and validator.
    template<typename Body>
    void withFakes(Body&& body)
    {
        TolvanDI::DI::withMocks([&] {
            TolvanDI::DI::mock(hotKeyCenter, [center = m_center] { return center; });
            TolvanDI::DI::mock(shortcutValidator, [validator = m_validator] { return validator; });
            body();
        });
    }

    std::unique_ptr<ShortcutRecorderViewModel> makeViewModel(std::optional<Shortcut> shortcut)
    {
        auto viewModel
            = std::make_unique<ShortcutRecorderViewModel>(shortcut, [this](const Shortcut& s) { m_detected.push_back(s); });
        viewModel->setOnClear([this] { ++m_clears; });
        return viewModel;
    }
    // True when the recorder swallowed the event.
    static bool send(const Platform::Event& event) { return Platform::LocalEventMonitors::shared().dispatch(event); }

    std::shared_ptr<Platform::FakeHotKeyCenter> m_center = std::make_shared<Platform::FakeHotKeyCenter>();
    std::shared_ptr<FakeShortcutValidator> m_validator = std::make_shared<FakeShortcutValidator>();
    std::vector<Shortcut> m_detected;
    int m_clears { 0 };
    int m_beeps { 0 };
};

// One event while recording, from a recorder that showed `shown` before.
struct TransitionCase {
    const char* name;
    std::optional<Shortcut> shown;
    Platform::Event event;
    State expected;
    bool swallowed;
    bool stillRecording;
    std::vector<Shortcut> detected;
    int beeps;
    bool errorPublished;
    // The owner is told the user cleared the shortcut.
    bool cleared = false;
};

void PrintTo(const TransitionCase& row, std::ostream* out) { *out << row.name; }

const Shortcut kShiftCommandV { kV, kShift | kCommand };
const Shortcut kCommandJ { kJ, kCommand };

const TransitionCase kTransitionCases[] = {
    // Escape gives up: the shortcut shown before comes back.
    { "escape_without_modifiers_goes_back", kShiftCommandV, keyDown(53, 0), State::shortcut(kShiftCommandV), true,
        false, {}, 0, false },
    { "escape_without_a_shortcut_goes_back_to_none", std::nullopt, keyDown(53, 0), State::empty(), true, false, {}, 0,
        false },
    { "delete_clears", kShiftCommandV, keyDown(51, 0), State::empty(), true, false, {}, 0, false, true },
    { "forward_delete_clears", std::nullopt, keyDown(117, 0), State::empty(), true, false, {}, 0, false, true },
    // Lock and device state is not a held modifier: these still end recording.
    { "escape_with_caps_lock_goes_back", kShiftCommandV, keyDown(53, kCapsLock), State::shortcut(kShiftCommandV), true,
        false, {}, 0, false },
    { "forward_delete_with_keypad_bit_clears", kShiftCommandV, keyDown(117, kNumericPad), State::empty(), true, false,
        {}, 0, false, true },
    { "shift_escape_beeps", kShiftCommandV, keyDown(53, kShift), State::record(kShiftCommandV, std::nullopt), false,
        true, {}, 1, false },
    { "key_without_modifier_is_swallowed", kShiftCommandV, keyDown(kA, 0), State::record(kShiftCommandV, std::nullopt),
        true, true, {}, 0, false },
    { "command_alone_shows_its_modifier", std::nullopt, flagsChanged(kCommandKey, kCommand),
        State::record(std::nullopt, Shortcut(kCommandKey, kCommand)), true, true, {}, 0, false },
    { "command_w_goes_to_the_window", kShiftCommandV, keyDown(kW, kCommand), State::empty(), false, false, {}, 0,
        false },
    { "command_q_goes_to_the_window", std::nullopt, keyDown(kQ, kCommand), State::empty(), false, false, {}, 0, false },
    { "shift_command_w_is_a_shortcut", std::nullopt, keyDown(kW, kShift | kCommand),
        State::shortcut(Shortcut(kW, kShift | kCommand)), true, false, { Shortcut(kW, kShift | kCommand) }, 0, false },
    { "shift_a_beeps_and_goes_on", kShiftCommandV, keyDown(kA, kShift), State::record(kShiftCommandV, std::nullopt),
        false, true, {}, 1, false },
    { "option_a_is_accepted", std::nullopt, keyDown(kA, kOption), State::shortcut(Shortcut(kA, kOption)), true, false,
        { Shortcut(kA, kOption) }, 0, false },
    { "command_k_is_accepted", kShiftCommandV, keyDown(kK, kCommand), State::shortcut(Shortcut(kK, kCommand)), true,
        false, { Shortcut(kK, kCommand) }, 0, false },
    { "keypad_bit_is_dropped_from_the_shortcut", std::nullopt, keyDown(kK, kCommand | kNumericPad),
        State::shortcut(Shortcut(kK, kCommand)), true, false, { Shortcut(kK, kCommand) }, 0, false },
    { "taken_combination_keeps_the_shown_one_and_publishes", kShiftCommandV, keyDown(kJ, kCommand),
        State::shortcut(kShiftCommandV), true, false, {}, 0, true },
    { "taken_combination_without_a_shortcut_publishes", std::nullopt, keyDown(kJ, kCommand), State::empty(), true,
        false, {}, 0, true },
    { "unnamed_key_keeps_recording", std::nullopt, keyDown(200, kCommand),
        State::record(std::nullopt, Shortcut(200, kCommand)), true, true, {}, 0, false },
};

class ShortcutRecorderTransitionTest : public ShortcutRecorderFixture, public testing::TestWithParam<TransitionCase> {};

TEST_P(ShortcutRecorderTransitionTest, MovesAsTheTableSays)
{
    const auto& row = GetParam();
    m_validator->taken.insert({ kCommandJ.keyCode, kCommandJ.internalModifiers });
    withFakes([&] {
        auto viewModel = makeViewModel(row.shown);
        viewModel->toggleRecording();
        ASSERT_TRUE(viewModel->isMonitoring());

        EXPECT_EQ(send(row.event), row.swallowed);
        EXPECT_EQ(viewModel->state.value(), row.expected);
        EXPECT_EQ(viewModel->isMonitoring(), row.stillRecording);
        EXPECT_EQ(m_detected, row.detected);
        EXPECT_EQ(m_beeps, row.beeps);
        EXPECT_EQ(m_clears, row.cleared ? 1 : 0);
        EXPECT_EQ(viewModel->shortcutValidatorError.value().has_value(), row.errorPublished);
        if (row.errorPublished) {
            EXPECT_EQ(viewModel->shortcutValidatorError.value()->errorDescription, "Held by another application.");
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Events, ShortcutRecorderTransitionTest, testing::ValuesIn(kTransitionCases),
    [](const testing::TestParamInfo<TransitionCase>& rowInfo) { return std::string(rowInfo.param.name); });

class ShortcutRecorderViewModelTest : public ShortcutRecorderFixture, public testing::Test {};

TEST_F(ShortcutRecorderViewModelTest, ButtonsStartCancelAndRemove)
{
    withFakes([&] {
        auto viewModel = makeViewModel(kShiftCommandV);
        EXPECT_EQ(viewModel->state.value(), State::shortcut(kShiftCommandV));

        viewModel->toggleRecording();
        EXPECT_EQ(viewModel->state.value(), State::record(kShiftCommandV, std::nullopt));
        send(flagsChanged(kCommandKey, kCommand));
        // A second click goes back to what was shown, whatever was held.
        viewModel->toggleRecording();
        EXPECT_EQ(viewModel->state.value(), State::shortcut(kShiftCommandV));
        EXPECT_FALSE(viewModel->isMonitoring());
        EXPECT_FALSE(send(keyDown(kK, kCommand)));

        EXPECT_EQ(m_clears, 0) << "a cancel clears nothing";
        viewModel->toggleRecording();
        viewModel->removeShortcut();
        EXPECT_EQ(viewModel->state.value(), State::empty());
        EXPECT_FALSE(viewModel->isMonitoring());
        EXPECT_EQ(m_clears, 1);
        viewModel->toggleRecording();
        viewModel->toggleRecording();
        EXPECT_EQ(viewModel->state.value(), State::empty());
        EXPECT_TRUE(m_detected.empty());
    });
}

TEST_F(ShortcutRecorderViewModelTest, HeldModifiersStayAfterReleaseAndTitleFollows)
{
    withFakes([&] {
        auto viewModel = makeViewModel(std::nullopt);
        EXPECT_EQ(viewModel->title(), (Title { Title::Kind::Text, "None", {}, {} }));
        viewModel->toggleRecording();
        EXPECT_EQ(viewModel->title(), (Title { Title::Kind::Text, "Recording", {}, {} }));

        EXPECT_TRUE(send(flagsChanged(kCommandKey, kCommand)));
        EXPECT_EQ(viewModel->title(), (Title { Title::Kind::Shortcut, {}, QStringLiteral("\u2318"), {} }));
        // Releasing every modifier leaves what was held in place.
        EXPECT_TRUE(send(flagsChanged(kCommandKey, 0)));
        EXPECT_EQ(viewModel->title(), (Title { Title::Kind::Shortcut, {}, QStringLiteral("\u2318"), {} }));

        EXPECT_TRUE(send(keyDown(kK, kCommand)));
        EXPECT_EQ(m_detected, std::vector<Shortcut> { Shortcut(kK, kCommand) });
        EXPECT_EQ(viewModel->title(), (Title { Title::Kind::Shortcut, {}, QStringLiteral("\u2318"), "K" }));
    });
}

TEST_F(ShortcutRecorderViewModelTest, EscapeAfterAnUnfinishedCombinationShowsTheKeptShortcut)
{
    withFakes([&] {
        auto viewModel = makeViewModel(kShiftCommandV);
        viewModel->toggleRecording();
        EXPECT_TRUE(send(flagsChanged(kCommandKey, kCommand)));
        EXPECT_TRUE(send(flagsChanged(kCommandKey, 0)));
        EXPECT_EQ(viewModel->title(), (Title { Title::Kind::Shortcut, {}, QStringLiteral("\u2318"), {} }));

        EXPECT_TRUE(send(keyDown(53, 0)));
        EXPECT_EQ(viewModel->state.value(), State::shortcut(kShiftCommandV));
        EXPECT_EQ(viewModel->title(), (Title { Title::Kind::Shortcut, {}, QStringLiteral("\u21e7\u2318"), "V" }));
        EXPECT_FALSE(viewModel->isMonitoring());
        EXPECT_TRUE(m_detected.empty());
    });
}

TEST_F(ShortcutRecorderViewModelTest, MonitorGoesWithTheViewModel)
{
    withFakes([&] {
        const std::size_t before = Platform::LocalEventMonitors::shared().count();
        auto viewModel = makeViewModel(std::nullopt);
        viewModel->toggleRecording();
        viewModel->toggleRecording();
        viewModel->toggleRecording();
        EXPECT_EQ(Platform::LocalEventMonitors::shared().count(), before + 1);
        viewModel.reset();
        EXPECT_EQ(Platform::LocalEventMonitors::shared().count(), before);
        EXPECT_FALSE(send(keyDown(kK, kCommand)));
        EXPECT_TRUE(m_detected.empty());
    });
}

} // namespace
} // namespace TolvanShortcut
