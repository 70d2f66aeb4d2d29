#pragma once

#include "Platform/CurrentValueSubject.h"
#include "Platform/Publisher.h"

#include <utility>

namespace Platform {

// A view-model property whose changes can be watched: `publisher()` delivers
// the current value first, then each new value after it has been stored.
// Setting a value equal to the current one still publishes; chain
// `removeDuplicates()` where that matters.
//
// Threads and ownership as CurrentValueSubject; view models set their
// properties on the main thread.
template<typename T>
class Published final {
public:
    explicit Published(T initialValue = T())
        : m_subject(std::move(initialValue))
    {
    }
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    T value() const { return m_subject.value(); }
    void set(T value) { m_subject.send(std::move(value)); }
    Published& operator=(T value)
    {
        set(std::move(value));
        return *this;
    }
    Publisher<T> publisher() const { return m_subject.publisher(); }

private:
    CurrentValueSubject<T> m_subject;
};

} // namespace Platform
