#pragma once

#include "Platform/Publisher.h"
#include "Platform/detail/SubjectCore.h"

#include <memory>
#include <optional>
#include <utility>

namespace Platform {

// Holds a value; its publisher delivers the current value to each new
// subscriber first, then every value sent, synchronously on the sending thread.
// `send` stores the value before delivering it, so subscribers reading
// `value()` see the new one.
//
// Threads: send, read and subscribe from any thread. Sends from one thread
// arrive in order; a send racing another send or a new subscription from a
// second thread may arrive in either order, so state that several threads
// write belongs on one queue. Ownership as PassthroughSubject.
template<typename T>
class CurrentValueSubject final {
public:
    explicit CurrentValueSubject(T initialValue)
        : m_core(std::make_shared<detail::SubjectCore<T>>(std::optional<T>(std::move(initialValue))))
    {
    }
    CurrentValueSubject(const CurrentValueSubject&) = delete;
    CurrentValueSubject& operator=(const CurrentValueSubject&) = delete;

    T value() const { return m_core->currentValue(); }
    void send(T value) { m_core->send(std::move(value)); }
    Publisher<T> publisher() const { return m_core->publisher(); }

private:
    std::shared_ptr<detail::SubjectCore<T>> m_core;
};

} // namespace Platform
