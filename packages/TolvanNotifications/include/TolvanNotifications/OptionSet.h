#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

namespace TolvanNotifications {

// A set of options over a signed 64-bit raw value; every operation works bit
// by bit, so bits without a name are kept as given. `Tag` keeps two option
// sets from mixing.
template<typename Tag>
struct OptionSet {
    std::int64_t rawValue { 0 };

    constexpr OptionSet() = default;
    constexpr explicit OptionSet(std::int64_t raw)
        : rawValue(raw)
    {
    }
    constexpr OptionSet(std::initializer_list<OptionSet> options)
    {
        for (const auto option : options)
            rawValue |= option.rawValue;
    }

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(OptionSet other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr OptionSet unioned(OptionSet other) const { return OptionSet(rawValue | other.rawValue); }
    constexpr OptionSet intersection(OptionSet other) const { return OptionSet(rawValue & other.rawValue); }
    constexpr OptionSet symmetricDifference(OptionSet other) const { return OptionSet(rawValue ^ other.rawValue); }
    constexpr OptionSet subtracting(OptionSet other) const { return OptionSet(rawValue & ~other.rawValue); }
    constexpr bool isSubset(OptionSet other) const { return other.contains(*this); }
    constexpr bool isSuperset(OptionSet other) const { return contains(other); }
    constexpr bool isDisjoint(OptionSet other) const { return (rawValue & other.rawValue) == 0; }
    // Answers whether `other` was new, as a set's insert does.
    constexpr bool insert(OptionSet other)
    {
        const bool isNew = !contains(other);
        rawValue |= other.rawValue;
        return isNew;
    }
    constexpr void remove(OptionSet other) { rawValue &= ~other.rawValue; }
    constexpr void update(OptionSet other) { rawValue |= other.rawValue; }

    constexpr bool operator==(const OptionSet&) const = default;
};

} // namespace TolvanNotifications

template<typename Tag>
struct std::hash<TolvanNotifications::OptionSet<Tag>> {
    std::size_t operator()(const TolvanNotifications::OptionSet<Tag>& options) const
    {
        return std::hash<std::int64_t> {}(options.rawValue);
    }
};
