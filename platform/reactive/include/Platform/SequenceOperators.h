#pragma once

#include "Platform/Publisher.h"
#include "Platform/Scheduler.h"

#include <memory>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace Platform {

// Delivers a value only once `interval` has passed on `scheduler` without a
// newer one; the newer one restarts the wait and the older is dropped.
// The value goes out from the scheduler's timer (the main queue for the main
// scheduler). The scheduler must outlive the subscription; cancelling it
// drops a value still waiting.
template<typename T>
Publisher<T> debounce(const Publisher<T>& upstream, Duration interval, Scheduler& scheduler)
{
    return Publisher<T>([upstream, interval, scheduler = &scheduler](Subscriber<T> downstream) {
        struct State {
            std::mutex mutex;
            std::unique_ptr<TimerHandle> pending;
            bool isActive { true };
        };
        auto state = std::make_shared<State>();
        std::weak_ptr<State> weakState = state;
        auto upstreamSubscription = upstream.subscribe([weakState, interval, scheduler, downstream](const T& value) {
            auto current = weakState.lock();
            if (!current)
                return;
            std::unique_ptr<TimerHandle> replaced;
            std::lock_guard lock(current->mutex);
            if (!current->isActive)
                return;
            replaced = std::move(current->pending);
            current->pending = scheduler->scheduleOnce(interval, [weakState, downstream, value] {
                auto firing = weakState.lock();
                if (!firing)
                    return;
                {
                    std::lock_guard firingLock(firing->mutex);
                    if (!firing->isActive)
                        return;
                }
                downstream(value);
            });
        });
        auto shared = std::make_shared<AnyCancellable>(std::move(upstreamSubscription));
        return AnyCancellable([state, shared] {
            std::unique_ptr<TimerHandle> pending;
            {
                std::lock_guard lock(state->mutex);
                state->isActive = false;
                pending = std::move(state->pending);
            }
            shared->cancel();
        });
    });
}

// `value` first, to each subscriber as it subscribes, then every upstream value.
template<typename T>
Publisher<T> prepend(const Publisher<T>& upstream, T value)
{
    return Publisher<T>([upstream, value = std::move(value)](Subscriber<T> downstream) {
        downstream(value);
        return upstream.subscribe(std::move(downstream));
    });
}

// Follows only the newest inner publisher: each one the outer publisher
// delivers ends the subscription to the one before, so a value the older one
// would still have sent never arrives. What a test or a screen needs when an
// earlier, slower request must not overtake a later one.
template<typename T>
Publisher<T> switchToLatest(const Publisher<Publisher<T>>& outer)
{
    return Publisher<T>([outer](Subscriber<T> downstream) {
        struct State {
            std::mutex mutex;
            // Counts inner publishers so a value of an older one that is still
            // being delivered while a newer one subscribes is recognised.
            std::uint64_t generation { 0 };
            AnyCancellable inner;
            bool isActive { true };
        };
        auto state = std::make_shared<State>();
        std::weak_ptr<State> weakState = state;
        auto outerSubscription = outer.subscribe([weakState, downstream](const Publisher<T>& inner) {
            auto current = weakState.lock();
            if (!current)
                return;
            std::uint64_t generation = 0;
            AnyCancellable previous;
            {
                std::lock_guard lock(current->mutex);
                if (!current->isActive)
                    return;
                generation = ++current->generation;
                previous = std::move(current->inner);
            }
            previous.cancel();
            auto subscription = inner.subscribe([weakState, generation, downstream](const T& value) {
                auto delivering = weakState.lock();
                if (!delivering)
                    return;
                {
                    std::lock_guard deliveringLock(delivering->mutex);
                    if (!delivering->isActive || delivering->generation != generation)
                        return;
                }
                downstream(value);
            });
            std::lock_guard lock(current->mutex);
            if (current->generation == generation && current->isActive)
                current->inner = std::move(subscription);
        });
        auto shared = std::make_shared<AnyCancellable>(std::move(outerSubscription));
        return AnyCancellable([state, shared] {
            AnyCancellable inner;
            {
                std::lock_guard lock(state->mutex);
                state->isActive = false;
                inner = std::move(state->inner);
            }
            inner.cancel();
            shared->cancel();
        });
    });
}

} // namespace Platform
