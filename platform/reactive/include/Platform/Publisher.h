#pragma once

#include "Platform/Cancellable.h"
#include "Platform/DispatchQueue.h"
#include "Platform/detail/SinkSubscription.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace Platform {

// What a publisher hands its values to. Operators pass one of these upstream
// for each subscription; `Publisher::sink` puts a guarded one at the end.
template<typename T>
using Subscriber = std::function<void(const T&)>;

// A stream of values that never fails and never completes. Copyable and
// type-erased: a publisher is only a recipe for subscribing, so copies share
// whatever source they were made from (a subject keeps delivering to all of
// them) and every subscription gets its own operator state.
//
// Threads: values are delivered on the thread that produced them, unless
// `receiveOn` moves them to a queue. `sink` is the only way application code
// subscribes; its cancellable ends the subscription.
//
// Adding an operator: for one that turns each upstream value into zero or more
// downstream values, use `makeOperator` with a stage factory; per-subscription
// state lives in the stage. One that must know when the subscription ends
// (queues, timers) builds a Publisher from its own subscribe function and
// returns a cancellable that stops its work and cancels upstream.
template<typename T>
class Publisher {
public:
    using Output = T;
    // Subscribes the given subscriber and returns what ends that subscription.
    using SubscribeFunction = std::function<AnyCancellable(Subscriber<T>)>;

    // A publisher that delivers nothing.
    Publisher()
        : m_subscribe([](Subscriber<T>) { return AnyCancellable(); })
    {
    }
    explicit Publisher(SubscribeFunction subscribe)
        : m_subscribe(std::move(subscribe))
    {
    }

    // Delivers every value to `receiveValue` until the returned cancellable is
    // cancelled or destroyed. Values the source delivers while subscribing
    // (a current value, `Just`) arrive before `sink` returns. Values reach
    // `receiveValue` one at a time even when sent from several threads.
    //
    // Once cancel returns, `receiveValue` is not called again. A cancel made
    // outside any delivery also waits for a delivery running on another thread
    // and then releases `receiveValue` with its captures; so a callback must
    // never wait for the thread that may cancel it. A cancel made from inside
    // a delivery (this sink's or another's) does not wait.
    [[nodiscard]] AnyCancellable sink(std::function<void(const T&)> receiveValue) const
    {
        auto subscription = std::make_shared<detail::SinkSubscription<T>>(std::move(receiveValue));
        subscription->attach(m_subscribe([subscription](const T& value) { subscription->receive(value); }));
        return AnyCancellable([subscription] { subscription->cancel(); });
    }

    // The raw subscription, for operators: no guard against late values, no
    // serialisation. Application code uses `sink`.
    [[nodiscard]] AnyCancellable subscribe(Subscriber<T> subscriber) const
    {
        return m_subscribe(std::move(subscriber));
    }

    template<typename F>
    auto map(F transform) const -> Publisher<std::decay_t<std::invoke_result_t<F&, const T&>>>;
    Publisher filter(std::function<bool(const T&)> isIncluded) const;
    // Drops a value equal (==) to the one delivered just before it.
    Publisher removeDuplicates() const;
    Publisher dropFirst(std::size_t count = 1) const;
    // Delivers each value asynchronously on `queue`, in order. The queue must
    // outlive the subscription; values still queued when it is cancelled are
    // dropped.
    Publisher receiveOn(DispatchQueue& queue) const;

private:
    SubscribeFunction m_subscribe;
};

// Builds an operator from a stage factory, called once per subscription with
// the downstream subscriber; it returns the subscriber that takes the upstream
// values. Whatever the stage captures is that subscription's state.
template<typename U, typename T, typename MakeStage>
Publisher<U> makeOperator(const Publisher<T>& upstream, MakeStage makeStage)
{
    return Publisher<U>([upstream, makeStage](Subscriber<U> downstream) {
        return upstream.subscribe(Subscriber<T>(makeStage(std::move(downstream))));
    });
}

namespace detail {

// Lets several cancellables travel in one copyable closure.
inline AnyCancellable joinCancellables(AnyCancellable first, AnyCancellable second)
{
    auto shared = std::make_shared<std::pair<AnyCancellable, AnyCancellable>>(std::move(first), std::move(second));
    return AnyCancellable([shared] {
        shared->first.cancel();
        shared->second.cancel();
    });
}

} // namespace detail

template<typename T>
template<typename F>
auto Publisher<T>::map(F transform) const -> Publisher<std::decay_t<std::invoke_result_t<F&, const T&>>>
{
    using U = std::decay_t<std::invoke_result_t<F&, const T&>>;
    return makeOperator<U>(*this, [transform](Subscriber<U> downstream) {
        return [transform, downstream = std::move(downstream)](const T& value) mutable {
            downstream(transform(value));
        };
    });
}

template<typename T>
Publisher<T> Publisher<T>::filter(std::function<bool(const T&)> isIncluded) const
{
    return makeOperator<T>(*this, [isIncluded = std::move(isIncluded)](Subscriber<T> downstream) {
        return [isIncluded, downstream = std::move(downstream)](const T& value) {
            if (isIncluded(value))
                downstream(value);
        };
    });
}

template<typename T>
Publisher<T> Publisher<T>::removeDuplicates() const
{
    return makeOperator<T>(*this, [](Subscriber<T> downstream) {
        struct State {
            std::mutex mutex;
            std::optional<T> previous;
        };
        auto state = std::make_shared<State>();
        return [state, downstream = std::move(downstream)](const T& value) {
            {
                std::lock_guard lock(state->mutex);
                if (state->previous && *state->previous == value)
                    return;
                state->previous = value;
            }
            downstream(value);
        };
    });
}

template<typename T>
Publisher<T> Publisher<T>::dropFirst(std::size_t count) const
{
    return makeOperator<T>(*this, [count](Subscriber<T> downstream) {
        auto seen = std::make_shared<std::atomic<std::size_t>>(0);
        return [count, seen, downstream = std::move(downstream)](const T& value) {
            if (seen->load() >= count || seen->fetch_add(1) >= count)
                downstream(value);
        };
    });
}

template<typename T>
Publisher<T> Publisher<T>::receiveOn(DispatchQueue& queue) const
{
    return Publisher<T>([upstream = *this, queue = &queue](Subscriber<T> downstream) {
        auto isActive = std::make_shared<std::atomic<bool>>(true);
        auto upstreamSubscription = upstream.subscribe([queue, isActive, downstream](const T& value) {
            queue->async([isActive, downstream, value] {
                if (isActive->load(std::memory_order_acquire))
                    downstream(value);
            });
        });
        auto shared = std::make_shared<AnyCancellable>(std::move(upstreamSubscription));
        return AnyCancellable([isActive, shared] {
            isActive->store(false, std::memory_order_release);
            shared->cancel();
        });
    });
}

} // namespace Platform
