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

AccessibilityServiceImpl::AccessibilityServiceImpl(std::shared_ptr<Platform::KeyEvents> keyEvents,
    std::shared_ptr<Platform::PortalKeyEvents> portalKeyEvents, Platform::Scheduler& scheduler)
    : m_keyEvents(std::move(keyEvents))
    , m_portalKeyEvents(std::move(portalKeyEvents))
    , m_scheduler(scheduler)
{
}

AccessibilityServiceImpl::AccessibilityServiceImpl(std::shared_ptr<Platform::KeyEvents> keyEvents,
    std::shared_ptr<Platform::KeyEvents> virtualKeyboard, std::shared_ptr<Platform::PortalKeyEvents> portalKeyEvents,
    Platform::Scheduler& scheduler)
    : m_keyEvents(std::move(keyEvents))
    , m_portalKeyEvents(std::move(portalKeyEvents))
    , m_virtualKeyboard(std::move(virtualKeyboard))
    , m_scheduler(scheduler)
{
}

Platform::KeyEvents* AccessibilityServiceImpl::virtualKeyboard() const
{
    return m_virtualKeyboard && isNativeWaylandSession() ? m_virtualKeyboard.get() : nullptr;
}

Platform::PortalKeyEvents* AccessibilityServiceImpl::portal() const
{
    // The compositor's own keyboard needs no one's consent.
    return m_portalKeyEvents && isNativeWaylandSession() && !virtualKeyboard() ? m_portalKeyEvents.get() : nullptr;
}

bool AccessibilityServiceImpl::isDesktopConsentNeeded() const { return portal() != nullptr; }

bool AccessibilityServiceImpl::isPostingRefused() const
{
    const Platform::PortalKeyEvents* keys = portal();
    return keys && keys->consent() == Platform::KeyPostingConsent::Refused;
}

AccessibilityServiceImpl::~AccessibilityServiceImpl() = default;

bool AccessibilityServiceImpl::isTrusted() const
{
    if (const Platform::KeyEvents* keys = virtualKeyboard())
        return keys->canPostEvents();
    if (const Platform::PortalKeyEvents* keys = portal())
        return keys->canPostEvents();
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

bool AccessibilityServiceImpl::isPostEventAccessDecided() const
{
    if (const Platform::PortalKeyEvents* keys = portal())
        return keys->isDecided();
    return true;
}

void AccessibilityServiceImpl::requestAccess()
{
    // X11 has no permission prompt for posting events; the desktop's portal
    // shows its own dialog, and the trust publisher sees the answer.
    if (Platform::PortalKeyEvents* keys = portal()) {
        m_logger->info("Asking the desktop to let us type into other applications");
        keys->requestConsent({});
    }
}

Platform::Status AccessibilityServiceImpl::postCopyKeystroke() { return postKeystroke('c'); }

Platform::Status AccessibilityServiceImpl::postZorirKeystroke() { return postKeystroke('v'); }

struct AccessibilityServiceImpl::PendingKeystroke {
    char character { 0 };
    Platform::KeyModifiers modifiers { Platform::KeyModifiers::Control };
    KeystrokeTarget target;
    KeystrokeCompletion completion;
    int pollsLeft { 0 };
    std::unique_ptr<Platform::TimerHandle> timer;
};

void AccessibilityServiceImpl::postCopyKeystroke(KeystrokeTarget target, KeystrokeCompletion completion)
{
    postWhenModifiersAreUp('c', std::move(target), std::move(completion));
}

void AccessibilityServiceImpl::postZorirKeystroke(KeystrokeTarget target, KeystrokeCompletion completion)
{
    postWhenModifiersAreUp('v', std::move(target), std::move(completion));
}

void AccessibilityServiceImpl::postWhenModifiersAreUp(char character, KeystrokeTarget target,
    KeystrokeCompletion completion)
{
    auto pending = std::make_unique<PendingKeystroke>();
    pending->character = character;
    pending->modifiers = target.isTerminalEmulator ? Platform::KeyModifiers::Control | Platform::KeyModifiers::Shift
                                                   : Platform::KeyModifiers::Control;
    pending->target = std::move(target);
    pending->completion = std::move(completion);
    pending->pollsLeft = static_cast<int>(kModifierReleaseTimeout / kModifierPollInterval);
    const std::uint64_t id = m_nextPendingID++;
    // The first look comes on the next turn, so the answer never arrives
    // inside the call.
    pending->timer = m_scheduler.scheduleOnce(Platform::Duration(0), [this, id] { poll(id); });
    m_pending.emplace(id, std::move(pending));
}

void AccessibilityServiceImpl::poll(std::uint64_t id)
{
    const auto found = m_pending.find(id);
    if (found == m_pending.end())
        return;
    PendingKeystroke& pending = *found->second;
    const Platform::Result<Platform::KeyModifiers> held = m_keyEvents->heldModifiers();
    // Modifiers the keystroke presses itself may stay down; any other would
    // change what the keystroke means. Any other key must be up too: the
    // shortcut that asked for the keystroke holds its grab until its key
    // comes up (a user may well let go of the modifiers first), and the grab
    // would take the keystroke from the window.
    const Platform::Result<bool> otherKeyHeld = m_keyEvents->isNonModifierKeyHeld();
    const bool isClear = (!held || (static_cast<unsigned>(*held) & ~static_cast<unsigned>(pending.modifiers)) == 0)
        && (!otherKeyHeld || !*otherKeyHeld);
    if (!isClear && pending.pollsLeft-- > 0) {
        pending.timer = m_scheduler.scheduleOnce(kModifierPollInterval, [this, id] { poll(id); });
        return;
    }
    if (!isClear)
        m_logger->info("Keys still held after the wait; posting the keystroke anyway");

    std::unique_ptr<PendingKeystroke> finished = std::move(found->second);
    m_pending.erase(found);
    Platform::Status result;
    if (!finished->target.isActive || !finished->target.isActive()) {
        m_logger->info("The keystroke's window is no longer active; nothing posted");
        result = Platform::keyEventsError(Platform::KeyEventsErrorCode::TargetNotActive,
            "The window the keystroke was meant for is no longer active");
    } else if (Platform::KeyEvents* keys = virtualKeyboard(); keys && finished->target.window == 0) {
        // No X11 window of XWayland is in front: a Wayland one, which the
        // compositor's virtual keyboard reaches.
        result = postKeystroke(*keys, finished->character, finished->modifiers);
    } else if (Platform::PortalKeyEvents* portalKeys = portal(); portalKeys && finished->target.window == 0) {
        // Without one, only the desktop's portal can type into it.
        result = postKeystroke(*portalKeys, finished->character, finished->modifiers);
    } else {
        // An X11 window (XWayland's, in a Wayland session) takes XTest.
        result = postKeystroke(*m_keyEvents, finished->character, finished->modifiers);
    }
    if (finished->completion)
        finished->completion(std::move(result));
}

Platform::Status AccessibilityServiceImpl::postKeystroke(char character, Platform::KeyModifiers modifiers)
{
    if (Platform::KeyEvents* keys = virtualKeyboard(); keys && keys->canPostEvents())
        return postKeystroke(*keys, character, modifiers);
    if (Platform::PortalKeyEvents* keys = portal(); keys && keys->canPostEvents())
        return postKeystroke(*keys, character, modifiers);
    return postKeystroke(*m_keyEvents, character, modifiers);
}

Platform::Status AccessibilityServiceImpl::postKeystroke(Platform::KeyEvents& keyEvents, char character,
    Platform::KeyModifiers modifiers)
{
    Platform::Status posted = keyEvents.postKeystroke(static_cast<char32_t>(character), modifiers,
        Platform::UnmappedCharacter::BindSpareKeycode);
    if (!posted) {
        if (Platform::hasCode(posted.error(), Platform::KeyEventsErrorCode::NoKeyForCharacter)) {
            m_logger->error(std::string("Error mapping key ") + character + " for the shortcut");
        } else {
            // Appended piece by piece: GCC 12 misreads a chain of + on a
            // short string as writing past it.
            std::string message = "Error posting key ";
            message += character;
            message += ": ";
            message += posted.error().message;
            m_logger->error(message);
        }
    }
    return posted;
}

} // namespace TolvanAccessibilityAccess
