#include <TolvanAccessibilityAccess/AccessibilityServiceImpl.h>

#include <Platform/KeyEventsError.h>

#include <CapturingLogSink.h>
#include <FakeClock.h>
#include <FakeKeyEvents.h>
#include <ManualScheduler.h>

#include "SessionEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace TolvanAccessibilityAccess {
namespace {

using Platform::FakeKeyEvents;
using Platform::KeyModifiers;
using Platform::KeyPosition;

class AccessibilityServiceFixture : public testing::Test {
protected:
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            m_scheduler.advance(AccessibilityServiceImpl::kTrustCheckInterval);
    }

    Platform::AnyCancellable record(const Platform::Publisher<bool>& publisher, std::vector<bool>& values)
    {
        return publisher.sink([&values](const bool& value) { values.push_back(value); });
    }

    Platform::FakeClock m_clock;
    Platform::ManualScheduler m_scheduler { m_clock };
    std::shared_ptr<FakeKeyEvents> m_keyEvents = std::make_shared<FakeKeyEvents>();
    std::unique_ptr<AccessibilityServiceImpl> m_service
        = std::make_unique<AccessibilityServiceImpl>(m_keyEvents, m_scheduler);
};

using TrustStatusTest = AccessibilityServiceFixture;

TEST_F(TrustStatusTest, DeliversTheStateThenEachChangeOnce)
{
    std::vector<bool> values;
    auto subscription = record(m_service->trustStatusPublisher(), values);
    EXPECT_EQ(values, std::vector<bool>({ true }));

    const int asked = m_keyEvents->canPostEventsCallCount();
    tick(3);
    EXPECT_EQ(values, std::vector<bool>({ true })) << "unchanged ticks deliver nothing";
    EXPECT_EQ(m_keyEvents->canPostEventsCallCount(), asked + 3) << "every tick asks afresh";

    m_keyEvents->setCanPostEvents(false);
    tick(3);
    EXPECT_EQ(values, std::vector<bool>({ true, false }));

    m_keyEvents->setCanPostEvents(true);
    tick();
    EXPECT_EQ(values, std::vector<bool>({ true, false, true }));
}

TEST_F(TrustStatusTest, FirstValueIsTheStateWhenThePublisherWasRead)
{
    const auto publisher = m_service->trustStatusPublisher();
    m_keyEvents->setCanPostEvents(false);

    std::vector<bool> values;
    auto subscription = record(publisher, values);
    EXPECT_EQ(values, std::vector<bool>({ true }));
    tick();
    EXPECT_EQ(values, std::vector<bool>({ true, false }));
}

TEST_F(TrustStatusTest, EachSubscriptionRunsItsOwnTimerUntilCancelled)
{
    const auto first = m_service->trustStatusPublisher();
    const auto second = m_service->trustStatusPublisher();
    EXPECT_EQ(m_scheduler.activeTimerCount(), 0u) << "reading starts no timer";

    std::vector<bool> firstValues;
    std::vector<bool> secondValues;
    auto firstSubscription = record(first, firstValues);
    auto secondSubscription = record(second, secondValues);
    EXPECT_EQ(m_scheduler.activeTimerCount(), 2u);

    firstSubscription.cancel();
    EXPECT_EQ(m_scheduler.activeTimerCount(), 1u);
    m_keyEvents->setCanPostEvents(false);
    tick();
    EXPECT_EQ(firstValues, std::vector<bool>({ true }));
    EXPECT_EQ(secondValues, std::vector<bool>({ true, false }));

    secondSubscription.cancel();
    EXPECT_EQ(m_scheduler.activeTimerCount(), 0u);
}

TEST_F(TrustStatusTest, TicksReadUntrustedOnceTheServiceIsGone)
{
    std::vector<bool> values;
    auto subscription = record(m_service->trustStatusPublisher(), values);
    m_service.reset();

    tick(2);
    EXPECT_EQ(values, std::vector<bool>({ true, false }));
}

TEST_F(TrustStatusTest, SubscriberMayCancelItselfWhenTrustArrives)
{
    // The access screen stops watching as soon as access is granted.
    m_keyEvents->setCanPostEvents(false);
    std::vector<bool> values;
    Platform::CancellableSet cancellables;
    cancellables.insert(m_service->trustStatusPublisher().sink([&](const bool& isTrusted) {
        values.push_back(isTrusted);
        if (isTrusted)
            cancellables.clear();
    }));

    m_keyEvents->setCanPostEvents(true);
    tick();
    EXPECT_EQ(values, std::vector<bool>({ false, true }));
    EXPECT_EQ(m_scheduler.activeTimerCount(), 0u);
    m_keyEvents->setCanPostEvents(false);
    tick();
    EXPECT_EQ(values.size(), 2u);
}

using AccessTest = AccessibilityServiceFixture;

TEST_F(AccessTest, TrustIsTheDisplayTakingPostedEventsReadEveryTime)
{
    EXPECT_TRUE(m_service->isTrusted());
    m_keyEvents->setCanPostEvents(false);
    EXPECT_FALSE(m_service->isTrusted());
    m_keyEvents->setCanPostEvents(true);
    m_keyEvents->setHasDisplay(false);
    EXPECT_FALSE(m_service->isTrusted());
}

struct SessionCase {
    const char* name;
    std::optional<QByteArray> sessionType;
    std::optional<QByteArray> waylandDisplay;
    bool trusted;
};

void PrintTo(const SessionCase& row, std::ostream* out) { *out << row.name; }

const SessionCase kSessions[] = {
    { "x11_session", QByteArray("x11"), std::nullopt, true },
    { "no_session_type", std::nullopt, std::nullopt, true },
    { "wayland_session", QByteArray("wayland"), QByteArray("wayland-0"), false },
    { "wayland_session_type_alone", QByteArray("wayland"), std::nullopt, false },
    // Started from a Wayland desktop while Qt talks to XWayland.
    { "wayland_display_under_xwayland", QByteArray("x11"), QByteArray("wayland-0"), false },
};

class SessionTrustTest : public AccessibilityServiceFixture, public testing::WithParamInterface<SessionCase> {};

TEST_P(SessionTrustTest, OnlyAnX11SessionIsTrustedAndThePublisherFollows)
{
    SessionEnvironment environment(GetParam().sessionType, GetParam().waylandDisplay);
    EXPECT_EQ(m_service->isTrusted(), GetParam().trusted);
    std::vector<bool> values;
    auto subscription = record(m_service->trustStatusPublisher(), values);
    EXPECT_EQ(values, std::vector<bool> { GetParam().trusted });
}

INSTANTIATE_TEST_SUITE_P(Sessions, SessionTrustTest, testing::ValuesIn(kSessions),
    [](const testing::TestParamInfo<SessionCase>& rowInfo) { return std::string(rowInfo.param.name); });

TEST_F(AccessTest, PostEventAccessIsDecidedAndRequestingChangesNothing)
{
    m_keyEvents->setCanPostEvents(false);
    EXPECT_TRUE(m_service->isPostEventAccessDecided());
    m_service->requestAccess();
    EXPECT_FALSE(m_service->isTrusted());
    EXPECT_TRUE(m_service->isPostEventAccessDecided());
    EXPECT_TRUE(m_keyEvents->postedKeystrokes().empty());
}

enum class Keystroke { Copy, Zorir };

Platform::Status post(AccessibilityService& service, Keystroke keystroke)
{
    return keystroke == Keystroke::Copy ? service.postCopyKeystroke() : service.postZorirKeystroke();
}

struct KeystrokeCase {
    const char* name;
    Keystroke keystroke;
    std::map<char32_t, KeyPosition> layout;
    FakeKeyEvents::PostedKeystroke expected;
};

void PrintTo(const KeystrokeCase& row, std::ostream* out) { *out << row.name; }

const std::map<char32_t, KeyPosition> kUsLetters = { { U'c', { 54, KeyModifiers::None } },
    { U'v', { 55, KeyModifiers::None } } };
const std::map<char32_t, KeyPosition> kDvorakLetters = { { U'c', { 31, KeyModifiers::None } },
    { U'v', { 60, KeyModifiers::None } } };
const std::map<char32_t, KeyPosition> kRussianLetters = { { U'\u0441', { 54, KeyModifiers::None } },
    { U'\u043c', { 55, KeyModifiers::None } } };

class KeystrokeTest : public AccessibilityServiceFixture, public testing::WithParamInterface<KeystrokeCase> {};

TEST_P(KeystrokeTest, PostsControlWithTheKeyThatTypesTheLetter)
{
    m_keyEvents->setLayout(GetParam().layout);
    m_keyEvents->setSpareKeycode(250);

    ASSERT_TRUE(post(*m_service, GetParam().keystroke));

    ASSERT_EQ(m_keyEvents->postedKeystrokes().size(), 1u);
    EXPECT_EQ(m_keyEvents->postedKeystrokes()[0], GetParam().expected);
}

const KeystrokeCase kKeystrokes[] = {
    { "zorir_us", Keystroke::Zorir, kUsLetters, { U'v', KeyModifiers::Control, { 55 }, false } },
    { "copy_us", Keystroke::Copy, kUsLetters, { U'c', KeyModifiers::Control, { 54 }, false } },
    { "zorir_dvorak", Keystroke::Zorir, kDvorakLetters, { U'v', KeyModifiers::Control, { 60 }, false } },
    { "copy_dvorak", Keystroke::Copy, kDvorakLetters, { U'c', KeyModifiers::Control, { 31 }, false } },
    { "zorir_russian_on_spare_keycode", Keystroke::Zorir, kRussianLetters,
        { U'v', KeyModifiers::Control, { 250 }, true } },
    { "copy_russian_on_spare_keycode", Keystroke::Copy, kRussianLetters,
        { U'c', KeyModifiers::Control, { 250 }, true } },
};
INSTANTIATE_TEST_SUITE_P(Cases, KeystrokeTest, testing::ValuesIn(kKeystrokes),
    [](const auto& row) { return std::string(row.param.name); });

struct FailureCase {
    const char* name;
    Keystroke keystroke;
    bool hasDisplay;
    Platform::KeyEventsErrorCode code;
    const char* logged;
};

void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }

class KeystrokeFailureTest : public AccessibilityServiceFixture, public testing::WithParamInterface<FailureCase> {};

TEST_P(KeystrokeFailureTest, CallerIsToldAndNothingIsPosted)
{
    Platform::CapturingLogSink log;
    m_keyEvents->setLayout(kRussianLetters);
    m_keyEvents->setSpareKeycode(std::nullopt);
    m_keyEvents->setHasDisplay(GetParam().hasDisplay);

    Platform::Status posted = post(*m_service, GetParam().keystroke);

    ASSERT_FALSE(posted);
    EXPECT_TRUE(Platform::hasCode(posted.error(), GetParam().code)) << posted.error().message;
    EXPECT_TRUE(m_keyEvents->postedKeystrokes().empty());
    EXPECT_TRUE(log.contains(GetParam().logged)) << testing::PrintToString(log.messages());
}

const FailureCase kFailures[] = {
    { "zorir_without_key_or_spare_keycode", Keystroke::Zorir, true, Platform::KeyEventsErrorCode::NoKeyForCharacter,
        "Error mapping key v for the shortcut" },
    { "copy_without_key_or_spare_keycode", Keystroke::Copy, true, Platform::KeyEventsErrorCode::NoKeyForCharacter,
        "Error mapping key c for the shortcut" },
    { "zorir_without_display", Keystroke::Zorir, false, Platform::KeyEventsErrorCode::NoDisplay,
        "Error posting key v: Cannot connect to the X display" },
};
INSTANTIATE_TEST_SUITE_P(Cases, KeystrokeFailureTest, testing::ValuesIn(kFailures),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace TolvanAccessibilityAccess
