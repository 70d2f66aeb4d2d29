#pragma once

#include <Platform/DispatchQueue.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace Platform {

namespace detail {

template<typename T>
struct AsyncStreamState {
    std::mutex mutex;
    std::deque<T> buffer;
    bool finished { false };   // the producer said no more
    bool terminated { false }; // termination ran: finished or given up
    bool deliveryPosted { false };
    DispatchQueue* queue { nullptr };
    std::function<void(T)> each;
    std::function<void()> done;
    std::function<void()> onTermination;
};

} // namespace detail

template<typename T>
class AsyncStream;

// The producing end of an AsyncStream. Copyable; copies share the stream.
template<typename T>
class AsyncStreamContinuation {
public:
    // Buffers the value for the consumer (no bound). False, and the value is
    // dropped, once the stream has ended.
    bool yield(T value) const
    {
        bool post = false;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->terminated || m_state->finished)
                return false;
            m_state->buffer.push_back(std::move(value));
            post = m_state->queue && !m_state->deliveryPosted;
            m_state->deliveryPosted = m_state->deliveryPosted || post;
        }
        if (post)
            AsyncStream<T>::postDelivery(m_state);
        return true;
    }

    // No more values: what is buffered is still delivered, then `done`.
    void finish() const
    {
        bool post = false;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->finished || m_state->terminated)
                return;
            m_state->finished = true;
            post = m_state->queue && !m_state->deliveryPosted;
            m_state->deliveryPosted = m_state->deliveryPosted || post;
        }
        AsyncStream<T>::terminate(m_state);
        if (post)
            AsyncStream<T>::postDelivery(m_state);
    }

    // Runs once when the stream ends (finished, cancelled or its consumer
    // end destroyed) and is then released with whatever it captured.
    void onTermination(std::function<void()> action) const
    {
        bool runNow = false;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->terminated)
                runNow = true;
            else
                m_state->onTermination = std::move(action);
        }
        if (runNow && action)
            action();
    }

private:
    friend class AsyncStream<T>;
    explicit AsyncStreamContinuation(std::shared_ptr<detail::AsyncStreamState<T>> state)
        : m_state(std::move(state))
    {
    }
    std::shared_ptr<detail::AsyncStreamState<T>> m_state;
};

// A sequence of values with one consumer and an unbounded buffer. The
// consumer end is move-only; destroying it gives the stream up, as `cancel`
// does. Values reach the consumer on the queue it names in `forEach`, in
// yield order; that queue must outlive the stream. Thread-safe.
template<typename T>
class AsyncStream {
public:
    static std::pair<AsyncStream<T>, AsyncStreamContinuation<T>> make()
    {
        auto state = std::make_shared<detail::AsyncStreamState<T>>();
        return { AsyncStream<T>(state), AsyncStreamContinuation<T>(state) };
    }

    AsyncStream(AsyncStream&&) noexcept = default;
    AsyncStream& operator=(AsyncStream&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    AsyncStream(const AsyncStream&) = delete;
    AsyncStream& operator=(const AsyncStream&) = delete;
    ~AsyncStream() { cancel(); }

    // Starts delivering, buffered values first. `done` runs after the last
    // value of a finished stream (not after a cancel). One consumer only.
    void forEach(DispatchQueue& queue, std::function<void(T)> each, std::function<void()> done = {})
    {
        bool post = false;
        {
            std::lock_guard lock(m_state->mutex);
            m_state->queue = &queue;
            m_state->each = std::move(each);
            m_state->done = std::move(done);
            post = !m_state->deliveryPosted && (!m_state->buffer.empty() || m_state->finished);
            m_state->deliveryPosted = m_state->deliveryPosted || post;
        }
        if (post)
            postDelivery(m_state);
    }

    // The consumer gives up: buffered values are dropped, yields answer
    // false from now on, and the termination action runs.
    void cancel()
    {
        if (!m_state)
            return;
        {
            std::lock_guard lock(m_state->mutex);
            m_state->buffer.clear();
            m_state->each = nullptr;
            m_state->done = nullptr;
        }
        terminate(m_state);
    }

private:
    friend class AsyncStreamContinuation<T>;
    explicit AsyncStream(std::shared_ptr<detail::AsyncStreamState<T>> state)
        : m_state(std::move(state))
    {
    }

    static void terminate(const std::shared_ptr<detail::AsyncStreamState<T>>& state)
    {
        std::function<void()> action;
        {
            std::lock_guard lock(state->mutex);
            if (state->terminated)
                return;
            state->terminated = true;
            action.swap(state->onTermination);
        }
        if (action)
            action();
        // `action` is destroyed here, releasing what it held.
    }

    static void postDelivery(std::shared_ptr<detail::AsyncStreamState<T>> state)
    {
        DispatchQueue* queue = nullptr;
        {
            std::lock_guard lock(state->mutex);
            queue = state->queue;
        }
        queue->async([state] { deliver(state); });
    }

    static void deliver(const std::shared_ptr<detail::AsyncStreamState<T>>& state)
    {
        while (true) {
            std::optional<T> value;
            std::function<void(T)> each;
            std::function<void()> done;
            {
                std::lock_guard lock(state->mutex);
                if (state->buffer.empty()) {
                    state->deliveryPosted = false;
                    if (state->finished && state->done)
                        done.swap(state->done);
                } else {
                    value.emplace(std::move(state->buffer.front()));
                    state->buffer.pop_front();
                    each = state->each;
                }
            }
            if (!each) {
                if (done)
                    done();
                return;
            }
            each(std::move(*value));
        }
    }

    std::shared_ptr<detail::AsyncStreamState<T>> m_state;
};

} // namespace Platform
