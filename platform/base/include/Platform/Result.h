#pragma once

#include <string>
#include <utility>
#include <variant>

namespace Platform {

// An expected failure of one of our layers: I/O, SQL, parsing, platform calls.
struct Error {
    int code { 0 };
    std::string message;

    bool operator==(const Error&) const = default;
};

// A value or an Error. Failures travel as values; no exception crosses a
// package boundary.
template<typename T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_storage(std::in_place_index<0>, std::move(value))
    {
    }
    Result(Error error)
        : m_storage(std::in_place_index<1>, std::move(error))
    {
    }

    bool hasValue() const { return m_storage.index() == 0; }
    bool isError() const { return m_storage.index() == 1; }
    explicit operator bool() const { return hasValue(); }

    T& value() & { return std::get<0>(m_storage); }
    const T& value() const& { return std::get<0>(m_storage); }
    T&& value() && { return std::get<0>(std::move(m_storage)); }
    const Error& error() const { return std::get<1>(m_storage); }

    T valueOr(T fallback) const& { return hasValue() ? value() : std::move(fallback); }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

private:
    std::variant<T, Error> m_storage;
};

// Success without a value.
template<>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error)
        : m_error(std::move(error))
        , m_failed(true)
    {
    }

    bool hasValue() const { return !m_failed; }
    bool isError() const { return m_failed; }
    explicit operator bool() const { return !m_failed; }
    const Error& error() const { return m_error; }

private:
    Error m_error;
    bool m_failed { false };
};

using Status = Result<void>;

} // namespace Platform
