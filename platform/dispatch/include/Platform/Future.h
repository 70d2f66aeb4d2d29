#pragma once

#include <Platform/DispatchQueue.h>
#include <Platform/Result.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace Platform {

template<typename T>
class Future;

namespace detail {

template<typename T>
struct FutureState {
    std::mutex mutex;
    std::condition_variable resolved;
    std::optional<Result<T>> result;
    std::vector<std::pair<DispatchQueue*, std::function<void(Result<T>)>>> continuations;
};

} // namespace detail

// The producing end of a Future. The first `resolve` counts; later ones are
// ignored. Copyable; a promise that is never resolved leaves its future
// pending forever (callers resolve on every path, failures included).
template<typename T>
class Promise {
public:
    void resolve(Result<T> result) const
    {
        std::vector<std::pair<DispatchQueue*, std::function<void(Result<T>)>>> continuations;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->result)
                return;
            m_state->result.emplace(std::move(result));
            continuations.swap(m_state->continuations);
        }
        m_state->resolved.notify_all();
        for (auto& [queue, continuation] : continuations)
            post(*queue, std::move(continuation));
    }

private:
    friend class Future<T>;
    explicit Promise(std::shared_ptr<detail::FutureState<T>> state)
        : m_state(std::move(state))
    {
    }

    void post(DispatchQueue& queue, std::function<void(Result<T>)> continuation) const
    {
        queue.async([state = m_state, continuation = std::move(continuation)] { continuation(*state->result); });
    }

    std::shared_ptr<detail::FutureState<T>> m_state;
};

// The answer of an asynchronous operation: a Result<T> that arrives later.
// Continuations run on the queue each names, never inline in `resolve`, so a
// caller always hears back on its own queue. The queues named must outlive
// the future's resolution. Thread-safe; copies share one state.
template<typename T>
class Future {
public:
    static std::pair<Promise<T>, Future<T>> make()
    {
        auto state = std::make_shared<detail::FutureState<T>>();
        return { Promise<T>(state), Future<T>(state) };
    }

    static Future<T> ready(Result<T> result)
    {
        auto [promise, future] = make();
        promise.resolve(std::move(result));
        return future;
    }

    bool isReady() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->result.has_value();
    }

    // The result once resolved, without waiting.
    std::optional<Result<T>> peek() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->result;
    }

    // Runs `continuation` with the result on `queue` once resolved.
    void then(DispatchQueue& queue, std::function<void(Result<T>)> continuation) const
    {
        {
            std::lock_guard lock(m_state->mutex);
            if (!m_state->result) {
                m_state->continuations.emplace_back(&queue, std::move(continuation));
                return;
            }
        }
        Promise<T>(m_state).post(queue, std::move(continuation));
    }

    // Chains an operation that itself answers later; its future is the result.
    template<typename Next>
    auto flatMap(DispatchQueue& queue, Next next) const -> std::invoke_result_t<Next&, Result<T>>
    {
        using NextFuture = std::invoke_result_t<Next&, Result<T>>;
        auto [promise, future] = NextFuture::make();
        then(queue, [promise = promise, next = std::move(next), &queue](Result<T> result) mutable {
            next(std::move(result)).then(queue, [promise](auto nextResult) { promise.resolve(std::move(nextResult)); });
        });
        return future;
    }

    // Blocks the calling thread until resolved. For tests and worker threads:
    // on the main thread it deadlocks when the answer needs the main queue.
    Result<T> wait() const
    {
        std::unique_lock lock(m_state->mutex);
        m_state->resolved.wait(lock, [&] { return m_state->result.has_value(); });
        return *m_state->result;
    }

private:
    friend class Promise<T>;
    explicit Future(std::shared_ptr<detail::FutureState<T>> state)
        : m_state(std::move(state))
    {
    }

    std::shared_ptr<detail::FutureState<T>> m_state;
};

} // namespace Platform
