#pragma once

#include "Platform/Publisher.h"

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace Platform {

// Delivers `value` to each subscriber as it subscribes, then nothing more.
template<typename T>
Publisher<T> Just(T value)
{
    return Publisher<T>([value = std::move(value)](Subscriber<T> subscriber) {
        subscriber(value);
        return AnyCancellable();
    });
}

// Delivers nothing.
template<typename T>
Publisher<T> Empty()
{
    return Publisher<T>();
}

// Every value of `first` and of `second`, as each arrives. `first` is
// subscribed first, so its values delivered while subscribing come first.
template<typename T>
Publisher<T> merge(const Publisher<T>& first, const Publisher<T>& second)
{
    return Publisher<T>([first, second](Subscriber<T> subscriber) {
        auto firstSubscription = first.subscribe(subscriber);
        auto secondSubscription = second.subscribe(std::move(subscriber));
        return detail::joinCancellables(std::move(firstSubscription), std::move(secondSubscription));
    });
}

// Every value of every publisher of the list, as each arrives; subscribed in
// list order. An empty list delivers nothing.
template<typename T>
Publisher<T> mergeMany(std::vector<Publisher<T>> publishers)
{
    return Publisher<T>([publishers = std::move(publishers)](Subscriber<T> subscriber) {
        AnyCancellable joined;
        for (const Publisher<T>& publisher : publishers)
            joined = detail::joinCancellables(std::move(joined), publisher.subscribe(subscriber));
        return joined;
    });
}

// Once both have delivered, a pair of the latest values of each every time
// either delivers.
template<typename A, typename B>
Publisher<std::pair<A, B>> combineLatest(const Publisher<A>& first, const Publisher<B>& second)
{
    using Pair = std::pair<A, B>;
    return Publisher<Pair>([first, second](Subscriber<Pair> subscriber) {
        struct State {
            std::mutex mutex;
            std::optional<A> latestFirst;
            std::optional<B> latestSecond;
        };
        auto state = std::make_shared<State>();
        // Builds the pair under the lock and delivers it outside.
        auto update = [state, subscriber](auto&& write) {
            std::optional<Pair> pair;
            {
                std::lock_guard lock(state->mutex);
                write(*state);
                if (state->latestFirst && state->latestSecond)
                    pair.emplace(*state->latestFirst, *state->latestSecond);
            }
            if (pair)
                subscriber(*pair);
        };
        auto firstSubscription = first.subscribe([update](const A& value) {
            update([&](State& s) { s.latestFirst = value; });
        });
        auto secondSubscription = second.subscribe([update](const B& value) {
            update([&](State& s) { s.latestSecond = value; });
        });
        return detail::joinCancellables(std::move(firstSubscription), std::move(secondSubscription));
    });
}

} // namespace Platform
