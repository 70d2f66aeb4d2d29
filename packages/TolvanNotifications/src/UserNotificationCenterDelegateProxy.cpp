/*
 * Passes one notification centre callback to the live delegates that respond to it and merges
 * their answers into a single completion. The three callbacks wrap their arguments in a call and
 * hand it to forward, which drops dead delegates and runs forwardNow at once, or half a second
 * later if nobody is registered. forwardNow waits for the answers with a dispatch group. The
 * delegate list has no lock because it is used on the main thread only, while answers are guarded
 * for use from other threads.
 */
#include <TolvanNotifications/UserNotificationCenterDelegateProxy.h>

#include <Platform/DispatchGroup.h>
#include <Platform/MainThreadCheck.h>

#include <atomic>
#include <mutex>

namespace TolvanNotifications {

void scheduleDetached(Platform::Scheduler& scheduler, Platform::Duration delay, std::function<void()> action)
{
    // The handle lives in a slot its own action holds; firing takes it out,
    // so the timer and the slot go away together after the one run.
    auto slot = std::make_shared<std::unique_ptr<Platform::TimerHandle>>();
    *slot = scheduler.scheduleOnce(delay, [slot, action = std::move(action)] {
        // Emptying the slot breaks the cycle of slot, handle and action. The handle stays in a
        // local so that it outlives the action() call.
        auto handle = std::move(*slot);
        action();
    });
}

// Translates option by option instead of casting, so the two sets of flags need not share bit
// values. No options give 0.
std::uint64_t platformPresentationOptions(PresentationOptions options)
{
    std::uint64_t platform = 0;
    if (options.contains(PresentationOption::badge))
        platform |= Platform::NotificationPresentationOption::badge;
    if (options.contains(PresentationOption::sound))
        platform |= Platform::NotificationPresentationOption::sound;
    if (options.contains(PresentationOption::list))
        platform |= Platform::NotificationPresentationOption::list;
    if (options.contains(PresentationOption::banner))
        platform |= Platform::NotificationPresentationOption::banner;
    return platform;
}

UserNotificationCenterDelegateProxy::UserNotificationCenterDelegateProxy(Platform::DispatchQueue& mainQueue,
    Platform::Scheduler& mainScheduler)
    : m_mainQueue(mainQueue)
    , m_mainScheduler(mainScheduler)
{
}

void UserNotificationCenterDelegateProxy::addDelegate(std::weak_ptr<Delegate> delegate)
{
    if (!m_mainQueue.isCurrent()) {
        // A call from another thread is posted and returns before the delegate is in the list. The
        // weak reference lets the proxy go away meanwhile, in which case the delegate is not
        // added.
        m_mainQueue.async([weakSelf = weak_from_this(), delegate = std::move(delegate)] {
            if (auto self = weakSelf.lock())
                self->addDelegate(delegate);
        });
        return;
    }
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_delegates.push_back(std::move(delegate));
}

std::size_t UserNotificationCenterDelegateProxy::delegateCount() const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Expired delegates still count until the next forward removes them.
    return m_delegates.size();
}

void UserNotificationCenterDelegateProxy::forward(Operation operation, Call call,
    std::function<void(std::uint64_t)> answer, std::function<void()> defaultAnswer)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Must come before the empty check: a list holding only dead delegates would otherwise skip
    // the waiting time.
    std::erase_if(m_delegates, [](const auto& delegate) { return delegate.expired(); });
    // Any live delegate ends the wait, even one that does not respond to this operation;
    // forwardNow then gives the default answer straight away.
    if (!m_delegates.empty()) {
        forwardNow(operation, call, std::move(answer), defaultAnswer);
        return;
    }
    // Nobody listens yet: give a stream that is being made a moment to join.
    scheduleDetached(m_mainScheduler, Platform::Duration(0.5),
        [weakSelf = weak_from_this(), operation, call = std::move(call), answer = std::move(answer),
            defaultAnswer = std::move(defaultAnswer)] {
            // If the proxy is gone when the timer fires, the default answer still runs, so the
            // centre's completion is not left hanging.
            if (auto self = weakSelf.lock())
                self->forwardNow(operation, call, answer, defaultAnswer);
            else
                defaultAnswer();
        });
}

void UserNotificationCenterDelegateProxy::forwardNow(Operation operation, const Call& call,
    std::function<void(std::uint64_t)> answer, const std::function<void()>& defaultAnswer)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Locks all listeners before calling any, so they stay alive through the loop and a delegate
    // added during a call does not disturb the iteration.
    std::vector<std::shared_ptr<Delegate>> listeners;
    for (const auto& entry : m_delegates) {
        if (auto delegate = entry.lock(); delegate && delegate->respondsTo(operation))
            listeners.push_back(std::move(delegate));
    }
    if (listeners.empty()) {
        defaultAnswer();
        return;
    }
    struct Answers {
        std::mutex mutex;
        std::uint64_t combined { 0 };
    };
    auto group = std::make_shared<Platform::DispatchGroup>();
    auto answers = std::make_shared<Answers>();
    for (const auto& listener : listeners) {
        group->enter();
        // One flag per listener: a second answer from the same listener must not leave the group
        // twice.
        auto left = std::make_shared<std::atomic<bool>>(false);
        call(*listener, [group, answers, left](std::uint64_t value) {
            {
                // The bits go in before the group is left; otherwise the notify block could read
                // the result without them. Answers of 1 and 4 combine to 5.
                std::lock_guard lock(answers->mutex);
                answers->combined |= value;
            }
            if (!left->exchange(true))
                group->leave();
        });
    }
    // Runs once each listener asked has answered, so a delegate must call its completion even when
    // it has nothing to show.
    group->notify(m_mainQueue, [answers, answer = std::move(answer)] {
        std::uint64_t combined = 0;
        {
            std::lock_guard lock(answers->mutex);
            combined = answers->combined;
        }
        answer(combined);
    });
}

void UserNotificationCenterDelegateProxy::willPresent(Platform::UserNotificationCenter& center,
    const Platform::DeliveredNotification& notification, std::function<void(std::uint64_t)> completion)
{
    auto* centerPointer = &center;
    // The notification is copied because the call may run after this method has returned. The
    // centre is held by pointer and has to outlive that wait. With no listener the answer is 0, no
    // presentation options.
    forward(
        Operation::willPresent,
        [centerPointer, notification](Delegate& delegate, std::function<void(std::uint64_t)> record) {
            delegate.willPresent(*centerPointer, notification, std::move(record));
        },
        completion, [completion] { completion(0); });
}

void UserNotificationCenterDelegateProxy::didReceive(Platform::UserNotificationCenter& center,
    const Platform::NotificationResponse& response, std::function<void()> completion)
{
    auto* centerPointer = &center;
    forward(
        Operation::didReceive,
        [centerPointer, response](Delegate& delegate, std::function<void(std::uint64_t)> record) {
            // A response carries no value, so 0 only marks this listener as done.
            delegate.didReceive(*centerPointer, response, [record] { record(0); });
        },
        [completion](std::uint64_t) { completion(); }, completion);
}

void UserNotificationCenterDelegateProxy::openSettings(Platform::UserNotificationCenter& center,
    const std::optional<Platform::DeliveredNotification>& notification)
{
    auto* centerPointer = &center;
    forward(
        Operation::openSettings,
        [centerPointer, notification](Delegate& delegate, std::function<void(std::uint64_t)> record) {
            delegate.openSettings(*centerPointer, notification);
            // Delegates get no completion here, so the answer is recorded for them as soon as the
            // call returns.
            record(0);
        },
        [](std::uint64_t) { }, [] { });
}

} // namespace TolvanNotifications
