#pragma once

#include "Platform/Cancellable.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

namespace Platform::detail {

// How many sink deliveries the current thread is inside of. A cancel made from
// inside a delivery must not wait for deliveries on other threads: two sinks
// that cancel each other from two threads would otherwise wait forever.
inline thread_local int t_sinkDeliveryDepth = 0;

class SinkDeliveryScope {
public:
    SinkDeliveryScope() { ++t_sinkDeliveryDepth; }
    ~SinkDeliveryScope() { --t_sinkDeliveryDepth; }
    SinkDeliveryScope(const SinkDeliveryScope&) = delete;
    SinkDeliveryScope& operator=(const SinkDeliveryScope&) = delete;
};

// The end of every chain: guards the caller's callback so that a cancelled
// subscription delivers nothing more.
//
// Threads: values may arrive from any thread; they reach the callback one at a
// time (a recursive mutex serialises them and still lets the callback send to
// its own source or cancel itself). `cancel()` from outside any delivery waits
// for a delivery running on another thread to finish, then releases the
// callback, so nothing the callback captured is touched after cancel returns.
// From inside a delivery it only stops later values; the callback is released
// with this object.
template<typename T>
class SinkSubscription final {
public:
    explicit SinkSubscription(std::function<void(const T&)> receiveValue)
        : m_receiveValue(std::move(receiveValue))
    {
    }
    SinkSubscription(const SinkSubscription&) = delete;
    SinkSubscription& operator=(const SinkSubscription&) = delete;

    void receive(const T& value)
    {
        if (m_isCancelled.load(std::memory_order_acquire))
            return;
        std::lock_guard lock(m_deliveryMutex);
        if (m_isCancelled.load(std::memory_order_acquire) || !m_receiveValue)
            return;
        SinkDeliveryScope scope;
        m_receiveValue(value);
    }

    // Takes the upstream subscription once subscribing returns. Values may
    // already have been delivered (and the sink cancelled) by then.
    void attach(AnyCancellable upstream)
    {
        {
            std::lock_guard lock(m_stateMutex);
            if (!m_isCancelled.load(std::memory_order_acquire)) {
                m_upstream = std::move(upstream);
                return;
            }
        }
        upstream.cancel();
    }

    void cancel()
    {
        AnyCancellable upstream;
        {
            std::lock_guard lock(m_stateMutex);
            if (m_isCancelled.exchange(true, std::memory_order_acq_rel))
                return;
            upstream = std::move(m_upstream);
        }
        upstream.cancel();
        if (t_sinkDeliveryDepth > 0)
            return;
        std::function<void(const T&)> released;
        {
            std::lock_guard lock(m_deliveryMutex);
            released = std::exchange(m_receiveValue, nullptr);
        }
        // `released` dies here, outside the lock: its captures may own other
        // subscriptions whose cancel must not run under our mutex.
    }

private:
    std::atomic<bool> m_isCancelled { false };
    std::mutex m_stateMutex;
    AnyCancellable m_upstream; // guarded by m_stateMutex
    std::recursive_mutex m_deliveryMutex;
    std::function<void(const T&)> m_receiveValue; // guarded by m_deliveryMutex
};

} // namespace Platform::detail
