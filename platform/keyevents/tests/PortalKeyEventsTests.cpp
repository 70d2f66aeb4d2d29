#include <Platform/PortalKeyEvents.h>

#include <Platform/KeyEventsError.h>

#include <FakeDesktopPortal.h>

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

namespace Platform {
namespace {

using Keysym = FakeDesktopPortal::Keysym;

// What the defaults would keep, in memory.
struct KeptPermission {
    std::optional<QString> token;
    bool refused { false };

    KeyPostingPermissionStore store()
    {
        return { [this] { return token; }, [this](const std::optional<QString>& value) { token = value; },
            [this] { return refused; }, [this](bool value) { refused = value; } };
    }
};

class PortalKeyEventsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(portal.isRunning());
    }

    KeyPostingConsent ask(PortalKeyEvents& keys)
    {
        std::optional<KeyPostingConsent> answer;
        keys.requestConsent([&](KeyPostingConsent consent) { answer = consent; });
        EXPECT_FALSE(answer.has_value()) << "never inside the call";
        EXPECT_TRUE(FakeDesktopPortal::waitFor([&] { return answer.has_value(); }));
        return answer.value_or(KeyPostingConsent::Undecided);
    }

    FakeDesktopPortal portal;
    KeptPermission kept;
};

TEST_F(PortalKeyEventsTest, TheUserIsAskedOnceAndTheRestoreTokenBringsTheSessionBackWithoutADialog)
{
    EXPECT_TRUE(PortalKeyEvents::isOffered(QDBusConnection::sessionBus()));
    {
        PortalKeyEvents keys(QDBusConnection::sessionBus(), kept.store());
        EXPECT_FALSE(keys.isDecided());
        EXPECT_FALSE(keys.canPostEvents());
        EXPECT_EQ(ask(keys), KeyPostingConsent::Granted);
        EXPECT_TRUE(keys.canPostEvents());
    }
    ASSERT_EQ(portal.startCalls().size(), 1u);
    const auto first = portal.startCalls().front();
    EXPECT_TRUE(first.askedUser);
    EXPECT_EQ(first.persistMode, 2u) << "kept until the user revokes it";
    EXPECT_EQ(first.deviceTypes, 1u) << "a keyboard only";
    ASSERT_EQ(kept.token, QStringLiteral("restore-1"));

    // The next start: the kept token, no dialog, and the token it hands out next is kept.
    PortalKeyEvents again(QDBusConnection::sessionBus(), kept.store());
    EXPECT_TRUE(again.isDecided());
    again.restore();
    ASSERT_TRUE(FakeDesktopPortal::waitFor([&] { return again.canPostEvents(); }));
    ASSERT_EQ(portal.startCalls().size(), 2u);
    EXPECT_EQ(portal.startCalls().back().restoreToken, QStringLiteral("restore-1"));
    EXPECT_FALSE(portal.startCalls().back().askedUser);
    EXPECT_EQ(kept.token, QStringLiteral("restore-2"));
}

TEST_F(PortalKeyEventsTest, ARefusedConsentIsKeptAndNothingIsPosted)
{
    portal.setConsent(false);
    {
        PortalKeyEvents keys(QDBusConnection::sessionBus(), kept.store());
        EXPECT_EQ(ask(keys), KeyPostingConsent::Refused);
        EXPECT_FALSE(keys.canPostEvents());
        const Status posted = keys.postKeystroke(U'v', KeyModifiers::Control, UnmappedCharacter::Fail);
        ASSERT_FALSE(posted);
        EXPECT_TRUE(hasCode(posted.error(), KeyEventsErrorCode::NoEventPosting));
    }
    EXPECT_TRUE(kept.refused);
    EXPECT_FALSE(kept.token.has_value());
    // A later start knows the answer without asking.
    PortalKeyEvents later(QDBusConnection::sessionBus(), kept.store());
    EXPECT_EQ(later.consent(), KeyPostingConsent::Refused);
    EXPECT_TRUE(later.isDecided());
    later.restore();
    EXPECT_EQ(later.consent(), KeyPostingConsent::Refused);
    EXPECT_EQ(portal.startCalls().size(), 1u);
}

TEST_F(PortalKeyEventsTest, AStaleTokenIsDroppedWithoutTakingItForARefusal)
{
    kept.token = QStringLiteral("revoked-long-ago");
    portal.setConsent(false);
    PortalKeyEvents keys(QDBusConnection::sessionBus(), kept.store());
    keys.restore();
    ASSERT_TRUE(FakeDesktopPortal::waitFor([&] { return keys.consent() != KeyPostingConsent::Asking; }));
    EXPECT_EQ(keys.consent(), KeyPostingConsent::Undecided);
    EXPECT_FALSE(kept.token.has_value());
    EXPECT_FALSE(kept.refused);
}

struct KeystrokeCase {
    const char* name;
    KeyModifiers modifiers;
    std::vector<Keysym> keysyms;
};
const KeystrokeCase kKeystrokeCases[] = {
    { "ctrl_v", KeyModifiers::Control,
        { { XKB_KEY_Control_L, true }, { XKB_KEY_v, true }, { XKB_KEY_v, false }, { XKB_KEY_Control_L, false } } },
    // A terminal pastes on Ctrl+Shift+V.
    { "ctrl_shift_v", KeyModifiers::Control | KeyModifiers::Shift,
        { { XKB_KEY_Shift_L, true }, { XKB_KEY_Control_L, true }, { XKB_KEY_v, true }, { XKB_KEY_v, false },
            { XKB_KEY_Control_L, false }, { XKB_KEY_Shift_L, false } } },
};

class PortalKeystrokeTest : public PortalKeyEventsTest, public testing::WithParamInterface<KeystrokeCase> {};

TEST_P(PortalKeystrokeTest, PostsTheModifiersAndTheCharactersKeysymInOrder)
{
    PortalKeyEvents keys(QDBusConnection::sessionBus(), kept.store());
    ASSERT_EQ(ask(keys), KeyPostingConsent::Granted);
    ASSERT_TRUE(keys.postKeystroke(U'v', GetParam().modifiers, UnmappedCharacter::Fail));
    const std::size_t count = GetParam().keysyms.size();
    ASSERT_TRUE(FakeDesktopPortal::waitFor([&] { return portal.keysyms().size() >= count; }));
    EXPECT_EQ(portal.keysyms(), GetParam().keysyms);
}

INSTANTIATE_TEST_SUITE_P(Cases, PortalKeystrokeTest, testing::ValuesIn(kKeystrokeCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace Platform
