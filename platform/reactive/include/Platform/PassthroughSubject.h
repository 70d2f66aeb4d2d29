#pragma once

#include "Platform/Publisher.h"
#include "Platform/detail/SubjectCore.h"

#include <memory>
#include <optional>
#include <utility>

namespace Platform {

// Passes each sent value to the subscribers it has at that moment, in the
// order they subscribed, synchronously on the sending thread. A subscriber
// added during a send misses that value; one cancelled during a send is not
// called after the cancel.
//
// Threads: send and subscribe from any thread. Sends from one thread arrive in
// order; sends racing each other from several threads arrive in either order.
// Ownership: an identity owned by its producer; publishers handed out stay
// valid after it is destroyed and then deliver nothing.
template<typename T>
class PassthroughSubject final {
public:
    PassthroughSubject()
        : m_core(std::make_shared<detail::SubjectCore<T>>(std::nullopt))
    {
    }
    PassthroughSubject(const PassthroughSubject&) = delete;
    PassthroughSubject& operator=(const PassthroughSubject&) = delete;

    void send(T value) { m_core->send(std::move(value)); }
    Publisher<T> publisher() const { return m_core->publisher(); }

private:
    std::shared_ptr<detail::SubjectCore<T>> m_core;
};

} // namespace Platform
