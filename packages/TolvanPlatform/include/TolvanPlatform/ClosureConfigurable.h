#pragma once

#include <concepts>
#include <type_traits>
#include <utility>

namespace TolvanPlatform {

// Sets a freshly made object up in the expression that creates it:
//
//   auto* label = configure(new QLabel(parent), [](QLabel& l) { l.setWordWrap(true); });
//
// Any object can be configured this way, so it is a free function rather than
// a base class every type would have to adopt. The callback runs at once, on
// the caller's thread, with the object; the same object is returned (a pointer
// stays a pointer to the same object, a value is moved through).
template <typename T, std::invocable<T&> Configure>
T* configure(T* object, Configure&& callback)
{
    std::forward<Configure>(callback)(*object);
    return object;
}

template <typename T, std::invocable<T&> Configure>
    requires(!std::is_pointer_v<std::remove_cvref_t<T>>)
std::remove_cvref_t<T> configure(T&& object, Configure&& callback)
{
    std::remove_cvref_t<T> configured(std::forward<T>(object));
    std::forward<Configure>(callback)(configured);
    return configured;
}

} // namespace TolvanPlatform
