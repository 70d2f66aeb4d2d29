#pragma once

#include <TolvanDI/TypeName.h>

#include <Platform/Fatal.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace TolvanDI {

// One start-up value of a package, set exactly once by the application shell
// while it finishes launching and read by the package's registrations after
// that. Reading it unset stops the process with "<Type> must be defined";
// setting it twice stops it with "<Type> can be set only once".
//
// Each package declares one, created on first use:
//
//     SharedConfiguration<LogLevel>& loggingConfiguration();
//
// Readers on any thread see the complete value once `set` has returned.
template<typename T>
class SharedConfiguration {
public:
    SharedConfiguration() = default;
    SharedConfiguration(const SharedConfiguration&) = delete;
    SharedConfiguration& operator=(const SharedConfiguration&) = delete;

    const T& value() const
    {
        if (!m_isSet.load(std::memory_order_acquire))
            Platform::fatalError(typeName<T>() + " must be defined");
        return *m_shared;
    }

    void set(T value)
    {
        std::lock_guard lock(m_setMutex);
        if (m_isSet.load(std::memory_order_relaxed))
            Platform::fatalError(typeName<T>() + " can be set only once");
        m_shared.emplace(std::move(value));
        m_isSet.store(true, std::memory_order_release);
    }

    // One member of the value, read through `value()`:
    // `coreConfiguration()[&CoreConfiguration::storeURL]`.
    template<typename Member, typename Owner>
        requires(std::is_base_of_v<Owner, T> && !std::is_function_v<Member>)
    const Member& operator[](Member Owner::*member) const
    {
        return value().*member;
    }

private:
    std::optional<T> m_shared;
    std::atomic<bool> m_isSet { false };
    std::mutex m_setMutex;
};

} // namespace TolvanDI
