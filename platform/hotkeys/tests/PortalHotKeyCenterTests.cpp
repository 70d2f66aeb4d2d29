#include "PortalHotKeyCenter.h"

#include <FakeDesktopPortal.h>
#include <FakeHotKeyCenter.h>

#include <QCoreApplication>
#include <QDBusConnection>

#include <gtest/gtest.h>

namespace Platform {
namespace {

constexpr std::int64_t kV = 9;
constexpr std::int64_t kC = 8;
const HotKey kCtrlShiftV { kV, HotKey::kCommand | HotKey::kShift };
const HotKey kSuperShiftV { kV, HotKey::kControl | HotKey::kShift };
const HotKey kCtrlShiftC { kC, HotKey::kCommand | HotKey::kShift };

std::unique_ptr<HotKeyCenter> usKeymap()
{
    auto keymap = std::make_unique<FakeHotKeyCenter>();
    keymap->setKeyCharacters(kV, QStringLiteral("v"));
    keymap->setKeyCharacters(kC, QStringLiteral("c"));
    keymap->setKeyCharacters(30, QStringLiteral("]"));
    return keymap;
}

struct TriggerCase {
    const char* name;
    HotKey hotKey;
    const char* trigger;
};
const TriggerCase kTriggerCases[] = {
    { "ctrl_shift_letter", kCtrlShiftV, "CTRL+SHIFT+v" },
    { "super_shift_letter", kSuperShiftV, "SHIFT+LOGO+v" },
    { "alt_punctuation_by_keysym_name", { 30, HotKey::kOption }, "ALT+bracketright" },
    { "function_key", { 96, HotKey::kCommand }, "CTRL+F5" },
    { "space", { 49, HotKey::kControl }, "LOGO+space" },
    // No name for it: the desktop asks the user instead.
    { "key_the_layout_does_not_name", { 10, HotKey::kCommand }, "" },
};

class PreferredTriggerTest : public testing::TestWithParam<TriggerCase> {};

TEST_P(PreferredTriggerTest, SpellsTheHotKeyAsThePortalDoes)
{
    PortalHotKeyCenter center(QDBusConnection::sessionBus(), 1, usKeymap());
    EXPECT_EQ(center.preferredTrigger(GetParam().hotKey), QString::fromLatin1(GetParam().trigger));
}

INSTANTIATE_TEST_SUITE_P(Cases, PreferredTriggerTest, testing::ValuesIn(kTriggerCases),
    [](const auto& row) { return std::string(row.param.name); });

struct Verdict {
    HotKey identity;
    std::optional<Error> refusal;
};

class PortalHotKeyCenterTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session"; }

    std::unique_ptr<HotKeyCenter> makeCenter()
    {
        auto center = makePortalHotKeyCenter(QDBusConnection::sessionBus(), usKeymap());
        EXPECT_TRUE(center) << (center ? "" : center.error().message);
        if (!center)
            return nullptr;
        std::unique_ptr<HotKeyCenter> made = std::move(center.value());
        made->setBindingObserver([this](HotKey identity, std::optional<Error> refusal) {
            verdicts.push_back({ identity, std::move(refusal) });
        });
        return made;
    }

    bool waitForVerdicts(std::size_t count)
    {
        return FakeDesktopPortal::waitFor([&] { return verdicts.size() >= count; });
    }

    std::vector<Verdict> verdicts;
};

TEST_F(PortalHotKeyCenterTest, WithoutThePortalThereIsNoCenter)
{
    // A desktop whose portal service offers no shortcuts; holding the name
    // also keeps the other test processes' portals off the shared bus.
    FakeDesktopPortal none({ .globalShortcuts = false, .remoteDesktop = false });
    ASSERT_TRUE(none.isRunning());
    auto center = makePortalHotKeyCenter(QDBusConnection::sessionBus(), nullptr);
    ASSERT_FALSE(center);
    EXPECT_TRUE(hasCode(center.error(), HotKeyErrorCode::Unavailable));
}

TEST_F(PortalHotKeyCenterTest, BindsBothShortcutsInOneRequestAndPressesRunTheirActions)
{
    FakeDesktopPortal portal;
    ASSERT_TRUE(portal.isRunning());
    portal.setTrigger(QStringLiteral("stack"), QStringLiteral("Ctrl+Alt+C"));
    auto center = makeCenter();
    ASSERT_TRUE(center);
    EXPECT_EQ(center->binder(), HotKeyBinder::Desktop);
    int activations = 0;
    int stacks = 0;
    ASSERT_TRUE(center->registerHotKey(kCtrlShiftV, { QStringLiteral("activation"), QStringLiteral("Activate Tolvan") },
        [&] { ++activations; }, TypeAhead::Hold));
    ASSERT_TRUE(center->registerHotKey(kCtrlShiftC, { QStringLiteral("stack"), QStringLiteral("Activate Tolvan Stack") },
        [&] { ++stacks; }, TypeAhead::PassOn));
    ASSERT_TRUE(waitForVerdicts(2));

    const auto calls = portal.bindCalls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls.front().size(), 2);
    std::map<QString, QVariantMap> sent;
    for (const auto& shortcut : calls.front())
        sent[shortcut.id] = shortcut.properties;
    EXPECT_EQ(sent[QStringLiteral("activation")].value(QStringLiteral("description")).toString(), QStringLiteral("Activate Tolvan"));
    EXPECT_EQ(sent[QStringLiteral("activation")].value(QStringLiteral("preferred_trigger")).toString(), QStringLiteral("CTRL+SHIFT+v"));
    EXPECT_EQ(sent[QStringLiteral("stack")].value(QStringLiteral("preferred_trigger")).toString(), QStringLiteral("CTRL+SHIFT+c"));
    for (const Verdict& verdict : verdicts)
        EXPECT_FALSE(verdict.refusal.has_value());
    EXPECT_EQ(center->desktopTrigger(kCtrlShiftV), QStringLiteral("CTRL+SHIFT+v"));
    // What the desktop bound, not what we asked for.
    EXPECT_EQ(center->desktopTrigger(kCtrlShiftC), QStringLiteral("Ctrl+Alt+C"));

    portal.activate(QStringLiteral("stack"));
    ASSERT_TRUE(FakeDesktopPortal::waitFor([&] { return stacks == 1; }));
    portal.activate(QStringLiteral("activation"));
    ASSERT_TRUE(FakeDesktopPortal::waitFor([&] { return activations == 1; }));
    EXPECT_EQ(stacks, 1) << "each press runs its own action once";
}

struct RefusalCase {
    const char* name;
    bool refuse;
    bool omit;
    const char* trigger;
    HotKeyErrorCode code;
};
const RefusalCase kRefusalCases[] = {
    { "user_closed_the_dialog", true, false, nullptr, HotKeyErrorCode::DesktopRefused },
    { "left_out_of_the_answer", false, true, "", HotKeyErrorCode::DesktopUnbound },
    { "kept_without_keys", false, false, "", HotKeyErrorCode::DesktopUnbound },
};

class PortalRefusalTest : public PortalHotKeyCenterTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(PortalRefusalTest, AShortcutTheDesktopDidNotBindIsRefusedAndHasNoTrigger)
{
    FakeDesktopPortal portal;
    ASSERT_TRUE(portal.isRunning());
    portal.refuseBinding(GetParam().refuse);
    if (GetParam().trigger)
        portal.setTrigger(QStringLiteral("activation"), QString::fromLatin1(GetParam().trigger), GetParam().omit);
    auto center = makeCenter();
    ASSERT_TRUE(center);
    ASSERT_TRUE(center->registerHotKey(kCtrlShiftV, { QStringLiteral("activation"), QStringLiteral("Activate Tolvan") },
        [] {}, TypeAhead::PassOn));
    ASSERT_TRUE(waitForVerdicts(1));
    EXPECT_EQ(verdicts.front().identity, kCtrlShiftV);
    ASSERT_TRUE(verdicts.front().refusal.has_value());
    EXPECT_TRUE(hasCode(*verdicts.front().refusal, GetParam().code)) << verdicts.front().refusal->message;
    EXPECT_EQ(center->desktopTrigger(kCtrlShiftV), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, PortalRefusalTest, testing::ValuesIn(kRefusalCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PortalHotKeyCenterTest, AChangedShortcutIsBoundAgainInANewSessionAndTheOldOneEnds)
{
    FakeDesktopPortal portal;
    ASSERT_TRUE(portal.isRunning());
    auto center = makeCenter();
    ASSERT_TRUE(center);
    int presses = 0;
    const HotKeyPurpose activation { QStringLiteral("activation"), QStringLiteral("Activate Tolvan") };
    ASSERT_TRUE(center->registerHotKey(kCtrlShiftV, activation, [&] { ++presses; }, TypeAhead::Hold));
    ASSERT_TRUE(waitForVerdicts(1));

    // As the settings change it: the old one goes, the new one comes, in one turn.
    center->unregisterHotKey(kCtrlShiftV);
    ASSERT_TRUE(center->registerHotKey(kSuperShiftV, activation, [&] { ++presses; }, TypeAhead::Hold));
    ASSERT_TRUE(FakeDesktopPortal::waitFor([&] { return center->desktopTrigger(kSuperShiftV).has_value(); }));
    const auto calls = portal.bindCalls();
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(calls.back().size(), 1);
    EXPECT_EQ(calls.back().front().properties.value(QStringLiteral("preferred_trigger")).toString(),
        QStringLiteral("SHIFT+LOGO+v"));
    EXPECT_EQ(portal.sessionsCreated(), 2);
    EXPECT_TRUE(FakeDesktopPortal::waitFor([&] { return portal.sessionsClosed() == 1; }));

    // The new session's press runs it; the old registration is gone.
    portal.activate(QStringLiteral("activation"));
    ASSERT_TRUE(FakeDesktopPortal::waitFor([&] { return presses == 1; }));
    EXPECT_EQ(center->desktopTrigger(kCtrlShiftV), std::nullopt);
}

TEST_F(PortalHotKeyCenterTest, KeysChangedInTheDesktopsSettingsAreFollowed)
{
    FakeDesktopPortal portal({ .globalShortcuts = true, .globalShortcutsVersion = 2, .remoteDesktop = false });
    ASSERT_TRUE(portal.isRunning());
    auto center = makeCenter();
    ASSERT_TRUE(center);
    EXPECT_TRUE(center->canConfigureInDesktop());
    ASSERT_TRUE(center->registerHotKey(kCtrlShiftV, { QStringLiteral("activation"), QStringLiteral("Activate Tolvan") },
        [] {}, TypeAhead::PassOn));
    ASSERT_TRUE(waitForVerdicts(1));

    center->configureInDesktop();
    ASSERT_TRUE(FakeDesktopPortal::waitFor([&] { return portal.configureCalls() == 1; }));
    portal.changeTrigger(QStringLiteral("activation"), QStringLiteral("Super+V"));
    ASSERT_TRUE(waitForVerdicts(2));
    EXPECT_FALSE(verdicts.back().refusal.has_value());
    EXPECT_EQ(center->desktopTrigger(kCtrlShiftV), QStringLiteral("Super+V"));

    // Unbound there: the shortcut no longer works, and says so.
    portal.changeTrigger(QStringLiteral("activation"), QString());
    ASSERT_TRUE(waitForVerdicts(3));
    ASSERT_TRUE(verdicts.back().refusal.has_value());
    EXPECT_TRUE(hasCode(*verdicts.back().refusal, HotKeyErrorCode::DesktopUnbound));
}

TEST_F(PortalHotKeyCenterTest, AVersionOnePortalHasNoDialogOfItsOwn)
{
    FakeDesktopPortal portal;
    ASSERT_TRUE(portal.isRunning());
    auto center = makeCenter();
    ASSERT_TRUE(center);
    EXPECT_FALSE(center->canConfigureInDesktop());
    ASSERT_TRUE(center->registerHotKey(kCtrlShiftV, { QStringLiteral("activation"), QStringLiteral("Activate Tolvan") },
        [] {}, TypeAhead::PassOn));
    ASSERT_TRUE(waitForVerdicts(1));
    center->configureInDesktop();
    // A later call that comes back proves the time passed.
    center->unregisterHotKey(kCtrlShiftV);
    ASSERT_TRUE(center->registerHotKey(kCtrlShiftC, { QStringLiteral("activation"), QStringLiteral("Activate Tolvan") },
        [] {}, TypeAhead::PassOn));
    ASSERT_TRUE(FakeDesktopPortal::waitFor([&] { return portal.bindCalls().size() == 2; }));
    EXPECT_EQ(portal.configureCalls(), 0);
}

} // namespace
} // namespace Platform
