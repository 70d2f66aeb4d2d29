#include <TolvanAccessibilityAccess/AccessibilityServiceImpl.h>

#include <FakeClock.h>
#include <FakeDesktopPortal.h>
#include <FakeKeyEvents.h>
#include <ManualScheduler.h>

#include "SessionEnvironment.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

namespace TolvanAccessibilityAccess {
namespace {

using Keysym = Platform::FakeDesktopPortal::Keysym;

// The service in a Wayland session whose desktop has the RemoteDesktop
// portal: a Wayland window in front gets its keys through the portal, an
// XWayland one through XTest.
class PortalKeystrokeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(m_portal.isRunning());
    }

    Platform::KeyPostingPermissionStore store()
    {
        return { [this] { return m_token; }, [this](const std::optional<QString>& token) { m_token = token; },
            [this] { return m_refused; }, [this](bool refused) { m_refused = refused; } };
    }

    std::unique_ptr<AccessibilityServiceImpl> makeService()
    {
        m_portalKeys = std::make_shared<Platform::PortalKeyEvents>(QDBusConnection::sessionBus(), store());
        return std::make_unique<AccessibilityServiceImpl>(m_keyEvents, m_portalKeys, m_scheduler);
    }

    // Runs the poll that posts, then waits for the portal to have the keys.
    std::optional<Platform::Status> post(AccessibilityServiceImpl& service, KeystrokeTarget target)
    {
        std::optional<Platform::Status> result;
        service.postZorirKeystroke(std::move(target), [&](Platform::Status status) { result = std::move(status); });
        m_scheduler.advance(Platform::Duration(0));
        return result;
    }

    SessionEnvironment m_session = SessionEnvironment::wayland();
    Platform::FakeDesktopPortal m_portal;
    std::optional<QString> m_token;
    bool m_refused { false };
    Platform::FakeClock m_clock;
    Platform::ManualScheduler m_scheduler { m_clock };
    std::shared_ptr<Platform::FakeKeyEvents> m_keyEvents = std::make_shared<Platform::FakeKeyEvents>();
    std::shared_ptr<Platform::PortalKeyEvents> m_portalKeys;
};

TEST_F(PortalKeystrokeTest, TheAccessScreenAsksTheDesktopAndTheGrantIsTrust)
{
    auto service = makeService();
    EXPECT_TRUE(service->isDesktopConsentNeeded());
    EXPECT_FALSE(service->isTrusted());
    EXPECT_FALSE(service->isPostEventAccessDecided());
    service->requestAccess();
    ASSERT_TRUE(Platform::FakeDesktopPortal::waitFor([&] { return service->isTrusted(); }));
    EXPECT_TRUE(service->isPostEventAccessDecided());
    EXPECT_FALSE(service->isPostingRefused());
    EXPECT_TRUE(m_token.has_value()) << "kept, so the next start is not asked";
}

struct TargetCase {
    const char* name;
    bool isTerminalEmulator;
    std::vector<Keysym> keysyms;
};
const TargetCase kTargetCases[] = {
    { "wayland_window_ctrl_v", false,
        { { XKB_KEY_Control_L, true }, { XKB_KEY_v, true }, { XKB_KEY_v, false }, { XKB_KEY_Control_L, false } } },
    { "wayland_terminal_ctrl_shift_v", true,
        { { XKB_KEY_Shift_L, true }, { XKB_KEY_Control_L, true }, { XKB_KEY_v, true }, { XKB_KEY_v, false },
            { XKB_KEY_Control_L, false }, { XKB_KEY_Shift_L, false } } },
};

class PortalTargetTest : public PortalKeystrokeTest, public testing::WithParamInterface<TargetCase> {};

TEST_P(PortalTargetTest, AWaylandWindowInFrontGetsThePasteKeysThroughThePortal)
{
    auto service = makeService();
    service->requestAccess();
    ASSERT_TRUE(Platform::FakeDesktopPortal::waitFor([&] { return service->isTrusted(); }));
    // No X11 window was active again: a Wayland one is in front.
    const auto result = post(*service, { 0, GetParam().isTerminalEmulator, [] { return true; } });
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result);
    const std::size_t count = GetParam().keysyms.size();
    ASSERT_TRUE(Platform::FakeDesktopPortal::waitFor([&] { return m_portal.keysyms().size() >= count; }));
    EXPECT_EQ(m_portal.keysyms(), GetParam().keysyms);
    EXPECT_TRUE(m_keyEvents->postedKeystrokes().empty()) << "XTest reaches no Wayland window";
}

INSTANTIATE_TEST_SUITE_P(Cases, PortalTargetTest, testing::ValuesIn(kTargetCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PortalKeystrokeTest, AnXWaylandWindowInFrontStillGetsXTest)
{
    auto service = makeService();
    service->requestAccess();
    ASSERT_TRUE(Platform::FakeDesktopPortal::waitFor([&] { return service->isTrusted(); }));
    const auto result = post(*service, { 0x1200007, false, [] { return true; } });
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result);
    ASSERT_EQ(m_keyEvents->postedKeystrokes().size(), 1u);
    EXPECT_EQ(m_keyEvents->postedKeystrokes().front().character, U'v');
    // A later keystroke for a Wayland window arrives alone: the first one
    // sent the portal nothing.
    ASSERT_TRUE(post(*service, { 0, false, [] { return true; } }).has_value());
    ASSERT_TRUE(Platform::FakeDesktopPortal::waitFor([&] { return m_portal.keysyms().size() >= 4; }));
    EXPECT_EQ(m_portal.keysyms().size(), 4u);
}

TEST_F(PortalKeystrokeTest, ARefusedConsentLeavesOnlyTheCopy)
{
    m_portal.setConsent(false);
    auto service = makeService();
    service->requestAccess();
    ASSERT_TRUE(Platform::FakeDesktopPortal::waitFor([&] { return service->isPostingRefused(); }));
    EXPECT_FALSE(service->isTrusted());
    EXPECT_TRUE(service->isPostEventAccessDecided());
    EXPECT_TRUE(m_refused);
}

// With the compositor's virtual keyboard as well (sway): it types into
// Wayland windows, nothing asks for consent, and the portal is left alone.
struct VirtualKeyboardCase {
    const char* name;
    std::uint32_t window;
    bool isTerminalEmulator;
    // Which one gets the keystroke, and with which modifiers.
    bool throughVirtualKeyboard;
    Platform::KeyModifiers modifiers;
};
const VirtualKeyboardCase kVirtualKeyboardCases[] = {
    { "wayland_window", 0, false, true, Platform::KeyModifiers::Control },
    { "wayland_terminal", 0, true, true, Platform::KeyModifiers::Control | Platform::KeyModifiers::Shift },
    { "xwayland_window", 0x1200007, false, false, Platform::KeyModifiers::Control },
};

class VirtualKeyboardTargetTest : public PortalKeystrokeTest,
                                  public testing::WithParamInterface<VirtualKeyboardCase> { };

TEST_P(VirtualKeyboardTargetTest, TheVirtualKeyboardComesBeforeThePortal)
{
    const VirtualKeyboardCase& target = GetParam();
    auto virtualKeyboard = std::make_shared<Platform::FakeKeyEvents>();
    m_portalKeys = std::make_shared<Platform::PortalKeyEvents>(QDBusConnection::sessionBus(), store());
    AccessibilityServiceImpl service(m_keyEvents, virtualKeyboard, m_portalKeys, m_scheduler);
    EXPECT_TRUE(service.isTrusted());
    EXPECT_TRUE(service.isPostEventAccessDecided());
    EXPECT_FALSE(service.isDesktopConsentNeeded()) << "no screen asks for the portal's consent";
    const auto result = post(service, { target.window, target.isTerminalEmulator, [] { return true; } });
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result);
    const auto& chosen = target.throughVirtualKeyboard ? virtualKeyboard->postedKeystrokes() : m_keyEvents->postedKeystrokes();
    const auto& other = target.throughVirtualKeyboard ? m_keyEvents->postedKeystrokes() : virtualKeyboard->postedKeystrokes();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen.front().character, U'v');
    EXPECT_EQ(chosen.front().modifiers, target.modifiers);
    EXPECT_TRUE(other.empty());
    EXPECT_TRUE(m_portal.keysyms().empty());
    EXPECT_FALSE(m_portalKeys->isDecided()) << "the portal was never asked";
}

INSTANTIATE_TEST_SUITE_P(Cases, VirtualKeyboardTargetTest, testing::ValuesIn(kVirtualKeyboardCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PortalKeystrokeTest, ABrokenVirtualKeyboardIsNoTrust)
{
    auto virtualKeyboard = std::make_shared<Platform::FakeKeyEvents>();
    virtualKeyboard->setCanPostEvents(false);
    AccessibilityServiceImpl service(m_keyEvents, virtualKeyboard, nullptr, m_scheduler);
    EXPECT_FALSE(service.isTrusted());
    EXPECT_FALSE(service.isDesktopConsentNeeded());
}

} // namespace
} // namespace TolvanAccessibilityAccess
