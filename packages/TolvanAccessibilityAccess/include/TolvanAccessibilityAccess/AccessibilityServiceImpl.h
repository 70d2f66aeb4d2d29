#pragma once

#include <TolvanAccessibilityAccess/AccessibilityService.h>

#include <TolvanLogging/InjectedLogger.h>

#include <Platform/KeyEvents.h>
#include <Platform/Scheduler.h>
#include <Platform/WeakGuard.h>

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
// gone, every tick reads as untrusted. Main thread only.
class AccessibilityServiceImpl final : public AccessibilityService {
public:
    static constexpr Platform::Duration kTrustCheckInterval { 1.0 };

    explicit AccessibilityServiceImpl(std::shared_ptr<Platform::KeyEvents> keyEvents,
        Platform::Scheduler& scheduler = Platform::Scheduler::main());
    AccessibilityServiceImpl(const AccessibilityServiceImpl&) = delete;
    AccessibilityServiceImpl& operator=(const AccessibilityServiceImpl&) = delete;

    // AccessibilityService
    bool isTrusted() const override;
    Platform::Publisher<bool> trustStatusPublisher() const override;
    bool isPostEventAccessDecided() const override;
    void requestAccess() override;
    [[nodiscard]] Platform::Status postCopyKeystroke() override;
    [[nodiscard]] Platform::Status postZorirKeystroke() override;

private:
    [[nodiscard]] Platform::Status postKeystroke(char character);

    std::shared_ptr<Platform::KeyEvents> m_keyEvents;
    Platform::Scheduler& m_scheduler;
    TolvanLogging::InjectedLogger m_logger { "AccessibilityServiceImpl" };
    // Last: the trust timers hold its tokens, and find the service gone
    // before any member goes.
    Platform::WeakGuard<const AccessibilityServiceImpl> m_guard { this };
};

} // namespace TolvanAccessibilityAccess
