#pragma once

#include <Platform/ErrorDomain.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace Platform {

// An expected failure of one of our layers: I/O, SQL, parsing, platform calls.
// It is made only from a code of a domain's enum, never from a bare number:
//
//     Error { PasteboardErrorCode::Timeout, "the clipboard owner did not answer" }
//
// and asked with `hasCode(error, PasteboardErrorCode::Timeout)`, which
// compares the domain as well as the number.
class Error {
    // Ahead of the message: with the message first, GCC 12 warns falsely
    // (-Wfree-nonheap-object) where a Result of a vector is destroyed.
    ErrorDomain m_domain;
    int m_code;

public:
    template<ErrorCodeEnum Code>
    Error(Code code, std::string text)
        : m_domain(errorDomainOf(code))
        , m_code(static_cast<int>(code))
        , message(std::move(text))
    {
    }

    ErrorDomain domain() const { return m_domain; }
    // The number inside the domain; only meaningful together with domain().
    int code() const { return m_code; }

    // "<domain> error <code>: <message>", for logs.
    std::string description() const;

    bool operator==(const Error&) const = default;

    // What failed, for logs and the people reading them. Callers may add
    // context to it; the domain and code stay as made.
    std::string message;
};

template<ErrorCodeEnum Code>
bool hasCode(const Error& error, Code code)
{
    return error.domain() == errorDomainOf(code) && error.code() == static_cast<int>(code);
}

// An errno value as an error of the Posix domain.
inline Error posixError(int errorNumber, std::string message)
{
    return Error { PosixErrorCode { errorNumber }, std::move(message) };
}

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
    {
    }

    bool hasValue() const { return !m_error; }
    bool isError() const { return m_error.has_value(); }
    explicit operator bool() const { return !m_error; }
    const Error& error() const { return *m_error; }

private:
    std::optional<Error> m_error;
};

using Status = Result<void>;

} // namespace Platform

// Returns the error of `expr` (a Result or Status, named or made in place)
// from the enclosing function when it failed; otherwise goes on. The
// enclosing function returns a Result or Status of any type.
//
//     auto rows = database.query(sql);
//     TOLVAN_TRY(rows);
//     use(*rows);
#define TOLVAN_TRY(expr)                                 \
    do {                                                 \
        if (auto&& tolvanTryResult_ = (expr); !tolvanTryResult_) \
            return tolvanTryResult_.error();             \
    } while (false)

#define TOLVAN_TRY_CONCAT_INNER(a, b) a##b
#define TOLVAN_TRY_CONCAT(a, b) TOLVAN_TRY_CONCAT_INNER(a, b)

// Declares `declaration` from the value of `expr`, or returns its error from
// the enclosing function. It expands to more than one statement, so it
// stands only where a declaration may (not as the lone body of an if).
//
//     TOLVAN_TRY_ASSIGN(auto rows, database.query(sql));
#define TOLVAN_TRY_ASSIGN(declaration, expr) \
    TOLVAN_TRY_ASSIGN_IMPL(declaration, expr, TOLVAN_TRY_CONCAT(tolvanTryValue_, __LINE__))
#define TOLVAN_TRY_ASSIGN_IMPL(declaration, expr, result) \
    auto result = (expr);                                 \
    if (!result)                                          \
        return result.error();                            \
    declaration = std::move(result).value()
