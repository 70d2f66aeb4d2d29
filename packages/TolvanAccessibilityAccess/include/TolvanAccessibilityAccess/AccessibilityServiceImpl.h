#pragma once

#include <TolvanAccessibilityAccess/AccessibilityService.h>

#include <TolvanLogging/InjectedLogger.h>

#include <Platform/KeyEvents.h>
#include <Platform/PortalKeyEvents.h>
#include <Platform/Scheduler.h>
#include <Platform/WeakGuard.h>

#include <cstdint>
#include <map>
#include <memory>

namespace TolvanAccessibilityAccess {

// Answers trust from the key-events layer and posts through it.
//
// A keystroke whose character no key of the current layout types is posted
// on a spare keycode bound to it for the keystroke (a Russian-only layout has
// no "v" and no "c"); when even that fails, the error is logged and returned
// to the caller, and nothing is posted.
//
// The trust timers run on `scheduler` and hold the service weakly: once it is
// gone, every tick reads as untrusted. Keystrokes waiting for the user's
// modifier keys poll on `scheduler` too; they end with the service, their
// completions not called. Main thread only.
class AccessibilityServiceImpl final : public AccessibilityService {
public:
    static constexpr Platform::Duration kTrustCheckInterval { 1.0 };
    static constexpr Platform::Duration kModifierReleaseTimeout { 1.0 };
    static constexpr Platform::Duration kModifierPollInterval { 0.02 };

    explicit AccessibilityServiceImpl(std::shared_ptr<Platform::KeyEvents> keyEvents,
        Platform::Scheduler& scheduler = Platform::Scheduler::main());
    // In a Wayland session, with the desktop's RemoteDesktop portal: keys for
    // a Wayland window (a target without an X11 window) go through it, and
    // trust is the user's consent there. A target that is an XWayland window
    // still gets XTest.
    AccessibilityServiceImpl(std::shared_ptr<Platform::KeyEvents> keyEvents,
        std::shared_ptr<Platform::PortalKeyEvents> portalKeyEvents,
        Platform::Scheduler& scheduler = Platform::Scheduler::main());
    // In a Wayland session whose compositor has a virtual keyboard: keys for
    // a Wayland window go through it, with nothing to consent to; the portal
    // (null for none) serves only where it is missing. An XWayland window
    // still gets XTest.
    AccessibilityServiceImpl(std::shared_ptr<Platform::KeyEvents> keyEvents,
        std::shared_ptr<Platform::KeyEvents> virtualKeyboard,
        std::shared_ptr<Platform::PortalKeyEvents> portalKeyEvents,
        Platform::Scheduler& scheduler = Platform::Scheduler::main());
    ~AccessibilityServiceImpl() override;
    AccessibilityServiceImpl(const AccessibilityServiceImpl&) = delete;
    AccessibilityServiceImpl& operator=(const AccessibilityServiceImpl&) = delete;

    // AccessibilityService
    bool isTrusted() const override;
    Platform::Publisher<bool> trustStatusPublisher() const override;
    bool isPostEventAccessDecided() const override;
    void requestAccess() override;
    [[nodiscard]] Platform::Status postCopyKeystroke() override;
    [[nodiscard]] Platform::Status postZorirKeystroke() override;
    void postCopyKeystroke(KeystrokeTarget target, KeystrokeCompletion completion) override;
    void postZorirKeystroke(KeystrokeTarget target, KeystrokeCompletion completion) override;
    bool isDesktopConsentNeeded() const override;
    bool isPostingRefused() const override;

private:
    struct PendingKeystroke;

    [[nodiscard]] Platform::Status postKeystroke(char character,
        Platform::KeyModifiers modifiers = Platform::KeyModifiers::Control);
    [[nodiscard]] Platform::Status postKeystroke(Platform::KeyEvents& keyEvents, char character,
        Platform::KeyModifiers modifiers);
    // The portal, when keys for the windows of this session go through it.
    Platform::PortalKeyEvents* portal() const;
    // The virtual keyboard, when keys for Wayland windows go through it.
    Platform::KeyEvents* virtualKeyboard() const;
    void postWhenModifiersAreUp(char character, KeystrokeTarget target, KeystrokeCompletion completion);
    void poll(std::uint64_t id);

    std::shared_ptr<Platform::KeyEvents> m_keyEvents;
    std::shared_ptr<Platform::PortalKeyEvents> m_portalKeyEvents;
    std::shared_ptr<Platform::KeyEvents> m_virtualKeyboard;
    Platform::Scheduler& m_scheduler;
    // Keystrokes waiting for the user's modifier keys, by a running number.
    std::map<std::uint64_t, std::unique_ptr<PendingKeystroke>> m_pending;
    std::uint64_t m_nextPendingID { 1 };
    TolvanLogging::InjectedLogger m_logger { "AccessibilityServiceImpl" };
    // Last: the trust timers hold its tokens, and find the service gone
    // before any member goes.
    Platform::WeakGuard<const AccessibilityServiceImpl> m_guard { this };
};

} // namespace TolvanAccessibilityAccess
