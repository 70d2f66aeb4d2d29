#pragma once

#include <TolvanNotifications/NotificationPayloads.h>

#include <Platform/AsyncStream.h>
#include <Platform/DispatchQueue.h>
#include <Platform/Scheduler.h>
#include <Platform/UserNotificationCenter.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace TolvanNotifications {

// Runs `action` once after `delay` on the scheduler; the timer keeps itself
// alive until it fires.
void scheduleDetached(Platform::Scheduler& scheduler, Platform::Duration delay, std::function<void()> action);

// The centre's one delegate, with any number of delegates behind it, held
// weakly in the order they were added. Each callback goes to every live
// delegate that answers the operation; the centre hears once, when all of
// them have answered (will-present: the union of their options). With no
// delegate listed, it waits 0.5 s on the main scheduler for a stream made
// meanwhile. Main thread only: the centre calls on the main queue, and
// `addDelegate` from another thread hops there. Lives for the process once made.
class UserNotificationCenterDelegateProxy final : public Platform::UserNotificationCenterDelegate,
                                                  public std::enable_shared_from_this<UserNotificationCenterDelegateProxy> {
public:
    UserNotificationCenterDelegateProxy(Platform::DispatchQueue& mainQueue, Platform::Scheduler& mainScheduler);

    void addDelegate(std::weak_ptr<Platform::UserNotificationCenterDelegate> delegate);
    // Entries, emptied ones included until the next callback cleans them.
    std::size_t delegateCount() const;
    Platform::Scheduler& mainScheduler() const { return m_mainScheduler; }

    // Platform::UserNotificationCenterDelegate
    bool respondsTo(Operation) const override { return true; }
    void willPresent(Platform::UserNotificationCenter& center, const Platform::DeliveredNotification& notification,
        std::function<void(std::uint64_t)> completion) override;
    void didReceive(Platform::UserNotificationCenter& center, const Platform::NotificationResponse& response,
        std::function<void()> completion) override;
    void openSettings(Platform::UserNotificationCenter& center,
        const std::optional<Platform::DeliveredNotification>& notification) override;

private:
    using Delegate = Platform::UserNotificationCenterDelegate;
    // Calls one delegate; the recorder takes its answer (0 for none).
    using Call = std::function<void(Delegate&, std::function<void(std::uint64_t)> record)>;

    void forward(Operation operation, Call call, std::function<void(std::uint64_t combined)> answer,
        std::function<void()> defaultAnswer);
    void forwardNow(Operation operation, const Call& call, std::function<void(std::uint64_t)> answer,
        const std::function<void()>& defaultAnswer);

    Platform::DispatchQueue& m_mainQueue;
    Platform::Scheduler& m_mainScheduler;
    std::vector<std::weak_ptr<Delegate>> m_delegates;
};

namespace detail {

// The delegate behind one will-present stream: answers only that operation.
template<typename Model>
class NotificationWillPresentHandler final : public Platform::UserNotificationCenterDelegate {
public:
    using Payload = NotificationWillPresentPayload<Model>;
    NotificationWillPresentHandler(std::function<std::optional<Model>(const Platform::NotificationRequest&)> map,
        std::function<bool(const Model&)> filter, std::function<void(Payload)> handle, Platform::Scheduler& scheduler)
        : m_map(std::move(map))
        , m_filter(std::move(filter))
        , m_handle(std::move(handle))
        , m_scheduler(scheduler)
    {
    }

    bool respondsTo(Operation operation) const override { return operation == Operation::willPresent; }
    void willPresent(Platform::UserNotificationCenter&, const Platform::DeliveredNotification& notification,
        std::function<void(std::uint64_t)> completion) override
    {
        auto model = m_map(notification.request);
        if (!model || !m_filter(*model)) {
            completion(0);
            return;
        }
        m_handle(Payload { std::move(*model), completion });
        // A consumer that never answers counts as "not shown".
        scheduleDetached(m_scheduler, Platform::Duration(3.0), [completion] { completion(0); });
    }

private:
    std::function<std::optional<Model>(const Platform::NotificationRequest&)> m_map;
    std::function<bool(const Model&)> m_filter;
    std::function<void(Payload)> m_handle;
    Platform::Scheduler& m_scheduler;
};

template<typename Model>
class NotificationDidReceiveHandler final : public Platform::UserNotificationCenterDelegate {
public:
    using Payload = NotificationDidReceivePayload<Model>;
    NotificationDidReceiveHandler(std::function<std::optional<Model>(const Platform::NotificationRequest&)> map,
        std::function<bool(const Model&)> filter, std::function<void(Payload)> handle, Platform::Scheduler& scheduler)
        : m_map(std::move(map))
        , m_filter(std::move(filter))
        , m_handle(std::move(handle))
        , m_scheduler(scheduler)
    {
    }

    bool respondsTo(Operation operation) const override { return operation == Operation::didReceive; }
    void didReceive(Platform::UserNotificationCenter&, const Platform::NotificationResponse& response,
        std::function<void()> completion) override
    {
        auto model = m_map(response.notification.request);
        if (!model || !m_filter(*model)) {
            completion();
            return;
        }
        auto action = response.actionIdentifier == Platform::kDefaultActionIdentifier
            ? NotificationResponseAction::defaultAction()
            : NotificationResponseAction::custom(response.actionIdentifier);
        m_handle(Payload { std::move(*model), std::move(action), completion });
        scheduleDetached(m_scheduler, Platform::Duration(3.0), completion);
    }

private:
    std::function<std::optional<Model>(const Platform::NotificationRequest&)> m_map;
    std::function<bool(const Model&)> m_filter;
    std::function<void(Payload)> m_handle;
    Platform::Scheduler& m_scheduler;
};

template<typename Handler, typename Model>
Platform::AsyncStream<typename Handler::Payload> makeStream(
    const std::weak_ptr<UserNotificationCenterDelegateProxy>& weakProxy,
    std::function<std::optional<Model>(const Platform::NotificationRequest&)> map,
    std::function<bool(const Model&)> filter)
{
    using Payload = typename Handler::Payload;
    auto [stream, continuation] = Platform::AsyncStream<Payload>::make();
    auto proxy = weakProxy.lock();
    if (!proxy)
        return std::move(stream);
    auto handler = std::make_shared<Handler>(std::move(map), std::move(filter),
        [continuation = continuation](Payload payload) { (void)continuation.yield(std::move(payload)); },
        proxy->mainScheduler());
    proxy->addDelegate(handler);
    // The stream's end releases the handler, which empties its entry.
    continuation.onTermination([handler] { });
    return std::move(stream);
}

} // namespace detail

// A stream of the callbacks whose request `map`s to a model that `filter`
// accepts. Made against the proxy held weakly: a proxy already gone gives a
// stream that never yields.
template<typename Model>
Platform::AsyncStream<NotificationWillPresentPayload<Model>> makeWillPresentStream(
    const std::weak_ptr<UserNotificationCenterDelegateProxy>& proxy,
    std::function<std::optional<Model>(const Platform::NotificationRequest&)> map,
    std::function<bool(const Model&)> filter)
{
    return detail::makeStream<detail::NotificationWillPresentHandler<Model>, Model>(proxy, std::move(map),
        std::move(filter));
}

template<typename Model>
Platform::AsyncStream<NotificationDidReceivePayload<Model>> makeDidReceiveStream(
    const std::weak_ptr<UserNotificationCenterDelegateProxy>& proxy,
    std::function<std::optional<Model>(const Platform::NotificationRequest&)> map,
    std::function<bool(const Model&)> filter)
{
    return detail::makeStream<detail::NotificationDidReceiveHandler<Model>, Model>(proxy, std::move(map),
        std::move(filter));
}

} // namespace TolvanNotifications
