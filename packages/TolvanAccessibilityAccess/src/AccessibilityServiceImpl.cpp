#include <TolvanAccessibilityAccess/AccessibilityServiceImpl.h>

#include <TolvanAccessibilityAccess/SessionType.h>

#include <Platform/KeyEventsError.h>
#include <Platform/Publishers.h>

#include <string>
#include <utility>

namespace TolvanAccessibilityAccess {

AccessibilityServiceImpl::AccessibilityServiceImpl(std::shared_ptr<Platform::KeyEvents> keyEvents,
    Platform::Scheduler& scheduler)
    : m_keyEvents(std::move(keyEvents))
    , m_scheduler(scheduler)
{
}

bool AccessibilityServiceImpl::isTrusted() const
{
    // XWayland takes posted keys, but they reach only X clients: in a native
    // Wayland session the front application usually would not get them.
    return !isNativeWaylandSession() && m_keyEvents->canPostEvents();
}

Platform::Publisher<bool> AccessibilityServiceImpl::trustStatusPublisher() const
{
    const bool isTrustedNow = isTrusted();
    // One timer per subscription, started when it subscribes and stopped
    // when it is cancelled.
    Platform::Publisher<bool> ticks([scheduler = &m_scheduler, service = m_guard.token()](
                                        Platform::Subscriber<bool> subscriber) {
        std::shared_ptr<Platform::TimerHandle> timer = scheduler->scheduleRepeating(kTrustCheckInterval,
            Platform::Duration(0), [service, subscriber = std::move(subscriber)] {
                const AccessibilityServiceImpl* self = service.get();
                subscriber(self && self->isTrusted());
            });
        return Platform::AnyCancellable([timer] { timer->invalidate(); });
    });
    return Platform::merge(Platform::Just(isTrustedNow), ticks).removeDuplicates();
}

bool AccessibilityServiceImpl::isPostEventAccessDecided() const { return true; }

void AccessibilityServiceImpl::requestAccess()
{
    // Nothing to ask: X11 has no permission prompt for posting events.
}

Platform::Status AccessibilityServiceImpl::postCopyKeystroke() { return postKeystroke('c'); }

Platform::Status AccessibilityServiceImpl::postZorirKeystroke() { return postKeystroke('v'); }

Platform::Status AccessibilityServiceImpl::postKeystroke(char character)
{
    Platform::Status posted = m_keyEvents->postKeystroke(static_cast<char32_t>(character),
        Platform::KeyModifiers::Control, Platform::UnmappedCharacter::BindSpareKeycode);
    if (!posted) {
        if (Platform::hasCode(posted.error(), Platform::KeyEventsErrorCode::NoKeyForCharacter))
            m_logger->error(std::string("Error mapping key ") + character + " for the shortcut");
        else
            m_logger->error(std::string("Error posting key ") + character + ": " + posted.error().message);
    }
    return posted;
}

} // namespace TolvanAccessibilityAccess
