/*
 * Compile-time tests that let fromJson and toJson choose their optional and vector branches; a
 * const-qualified optional or vector does not match.
 */
#pragma once

#include <optional>
#include <vector>

namespace TolvanConfig::detail {

template<typename T>
inline constexpr bool isOptional = false;
template<typename T>
inline constexpr bool isOptional<std::optional<T>> = true;

template<typename T>
inline constexpr bool isVector = false;
template<typename T, typename Allocator>
inline constexpr bool isVector<std::vector<T, Allocator>> = true;

} // namespace TolvanConfig::detail
