#pragma once

#include <TolvanDI/DI.h>
#include <TolvanDI/Factory.h>

#include <functional>
#include <memory>
#include <optional>
#include <concepts>
#include <type_traits>
#include <utility>

namespace TolvanDI {

// How a service holds another: it names the registration and resolves it on
// first read, at most once; the value is then kept for the holder's life.
//
//     Injected<std::shared_ptr<Analytics>> m_analytics { TolvanAnalytics::analytics };
//     Injected<std::shared_ptr<Logger>> m_logger { TolvanLogging::loggerFactory, "ItemBuilder" };
//     m_analytics->logEvent(...);
//
// Takes no lock: it is read by the thread that uses its holder.
template<typename T>
class Injected {
public:
    explicit Injected(KeyPath<T> keyPath)
        : m_instance([keyPath] { return DI::resolve(keyPath); })
    {
    }

    // A registration of a more derived service, held as the type the holder
    // uses (a screen holds the application's router as the plain router).
    template<typename U>
        requires(!std::same_as<U, T> && std::convertible_to<U, T>)
    explicit Injected(KeyPath<U> keyPath)
        : m_instance([keyPath]() -> T { return DI::resolve(keyPath); })
    {
    }

    // A Factory registration and the one argument its product is made from.
    template<typename Argument>
    Injected(KeyPath<Factory<T, Argument>> keyPath, std::type_identity_t<Argument> argument)
        : m_instance([keyPath, argument = std::move(argument)] { return DI::resolve(keyPath).instantiate(argument); })
    {
    }

    T& wrappedValue()
    {
        if (!m_wrappedValue)
            m_wrappedValue.emplace(m_instance());
        return *m_wrappedValue;
    }

    // Replaces the held value; the container is not asked.
    void setWrappedValue(T value) { m_wrappedValue = std::move(value); }

    T& operator*() { return wrappedValue(); }

    // Reaches through a held pointer (the usual std::shared_ptr of a service)
    // to its object, or to the held value itself otherwise.
    auto* operator->()
    {
        if constexpr (requires(T& value) { std::to_address(value); })
            return std::to_address(wrappedValue());
        else
            return &wrappedValue();
    }

private:
    std::function<T()> m_instance;
    std::optional<T> m_wrappedValue;
};

} // namespace TolvanDI
