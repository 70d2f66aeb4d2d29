#pragma once

#include <TolvanDI/TypeName.h>

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

namespace TolvanDI {

struct DI;

// A registration is a function of DI declared in the registration header of
// the package that owns the service (TolvanLogging/DIRegistrations.h and so
// on), because C++ cannot add members to DI from another package:
//
//     // TolvanCore/DIRegistrations.h
//     std::shared_ptr<ItemBuilder> itemBuilder(const TolvanDI::DI&);
//
//     // TolvanCore/DIRegistrations.cpp
//     std::shared_ptr<ItemBuilder> itemBuilder(const TolvanDI::DI&)
//     {
//         return TolvanDI::DI::singleton([] { return std::make_shared<ItemBuilderImpl>(); });
//     }
//
// A key path is a pointer to such a function: it reads its registration from
// a DI value, and two key paths of one registration compare equal and hash
// alike. Services name registrations only through Injected:
//
//     TolvanDI::Injected<std::shared_ptr<ItemBuilder>> m_itemBuilder { itemBuilder };
//
// Registrations must stay distinct functions: a linker option that folds
// identical functions (--icf=all) would merge key paths.
template<typename T>
using KeyPath = T (*)(const DI&);

namespace detail {

// A key path with its value type erased, to key the override store.
class AnyKeyPath {
public:
    template<typename T>
    AnyKeyPath(KeyPath<T> keyPath)
        : m_registration(reinterpret_cast<void (*)()>(keyPath))
    {
    }

    bool operator==(const AnyKeyPath&) const = default;

    std::size_t hash() const
    {
        return std::hash<std::uintptr_t> {}(reinterpret_cast<std::uintptr_t>(m_registration));
    }

private:
    void (*m_registration)();
};

struct AnyKeyPathHash {
    std::size_t operator()(const AnyKeyPath& keyPath) const { return keyPath.hash(); }
};

enum class FirstResolution { AnyThread, MainThread };

// `builder` points to a std::function<T()> whose T is `type`.
struct ErasedOverride {
    std::type_index type;
    std::shared_ptr<void> builder;
};

template<typename T>
inline constexpr bool isSharedPointer = false;
template<typename T>
inline constexpr bool isSharedPointer<std::shared_ptr<T>> = true;

std::string singletonKey(const std::source_location& location);
std::shared_ptr<void> singleton(const std::string& key, std::type_index type, const std::string& (*typeName)(),
    FirstResolution firstResolution, const std::function<std::shared_ptr<void>()>& build);
std::optional<ErasedOverride> findOverride(const AnyKeyPath& keyPath);
void setOverride(const AnyKeyPath& keyPath, std::optional<ErasedOverride> entry, const char* operation);
void beginMocking();
void endMocking();

} // namespace detail

// The dependency container. It has no state of its own: registrations are
// functions of it (see KeyPath), and the process-wide singleton and override
// stores live behind these static operations. Thread-safe.
struct DI {
    // Reads the registration named by `keyPath`. While mocking, an override
    // of the key path is asked first; it is not cached. Services do not call
    // this: they hold an Injected.
    template<typename T>
    static T resolve(KeyPath<T> keyPath)
    {
        if (isMocking()) {
            if (auto entry = detail::findOverride(keyPath); entry && entry->type == typeid(T))
                return (*static_cast<std::function<T()>*>(entry->builder.get()))();
        }
        return keyPath(DI {});
    }

    // One instance per call site for the life of the process, keyed by
    // "<file>-<line>-<column>" of the call. `build` returns a
    // std::shared_ptr; it runs on the resolving thread while every other
    // singleton lookup of the process waits, and it may resolve other
    // singletons.
    template<typename Build>
    static auto singleton(Build&& build, std::source_location location = std::source_location::current())
        -> std::invoke_result_t<Build&>
    {
        return makeSingleton(build, location, detail::FirstResolution::AnyThread);
    }

    // A singleton that must first be resolved on the main thread (the store
    // and everything bound to the main-queue context): resolving it first
    // from another thread is a fatal error. Later resolutions may come from
    // any thread.
    template<typename Build>
    static auto mainThreadSingleton(Build&& build, std::source_location location = std::source_location::current())
        -> std::invoke_result_t<Build&>
    {
        return makeSingleton(build, location, detail::FirstResolution::MainThread);
    }

    // Overrides, for tests only and only inside `withMocks`; outside it each
    // of these stops the process. The builder's result must convert to the
    // registration's type, so an override of the wrong type does not compile.
    template<typename T, typename Build>
        requires std::convertible_to<std::invoke_result_t<Build&>, T>
    static void mock(KeyPath<T> keyPath, Build build)
    {
        auto builder = std::make_shared<std::function<T()>>([build = std::move(build)]() mutable -> T { return build(); });
        detail::setOverride(keyPath, detail::ErasedOverride { typeid(T), std::move(builder) }, "DI::mock");
    }

    template<typename T>
    static void removeMock(KeyPath<T> keyPath)
    {
        detail::setOverride(keyPath, std::nullopt, "DI::removeMock");
    }

    static void removeAllMocks();

    // Switches overriding on for the length of `body`. When the scope ends,
    // however it ends, every singleton and every override is dropped and
    // overriding is switched off, so nothing of the scope leaks into the
    // next. Scopes do not nest. The application never calls this.
    template<typename Body>
    static auto withMocks(Body&& body) -> std::invoke_result_t<Body&>
    {
        struct EndOfScope {
            ~EndOfScope() { detail::endMocking(); }
        };
        detail::beginMocking();
        EndOfScope endOfScope;
        return body();
    }

    static bool isMocking();

private:
    template<typename Build>
    static auto makeSingleton(Build& build, const std::source_location& location,
        detail::FirstResolution firstResolution) -> std::invoke_result_t<Build&>
    {
        using Pointer = std::invoke_result_t<Build&>;
        static_assert(detail::isSharedPointer<Pointer>, "a singleton's builder returns a std::shared_ptr");
        using Instance = typename Pointer::element_type;
        static_assert(!std::is_const_v<Instance>, "a singleton's builder returns a std::shared_ptr to non-const");
        auto instance = detail::singleton(detail::singletonKey(location), typeid(Instance), &typeName<Instance>,
            firstResolution, [&]() -> std::shared_ptr<void> { return build(); });
        return std::static_pointer_cast<Instance>(std::move(instance));
    }
};

} // namespace TolvanDI
