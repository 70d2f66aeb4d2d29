#pragma once

#include <cstdint>
#include <initializer_list>

namespace TolvanCore {

// One way of writing stored items back to the clipboard; a bit of
// RestoreOptions.
enum class RestoreOption : std::uint64_t {
    // Items other than texts and links go out as their plain text.
    nonTextAsPlainText = 1,
    // Texts and links go out as plain text, and several texts joined into
    // one go out as plain text rather than RTF.
    textAsPlainText = 2,
};

// A set of RestoreOption over a 64-bit raw value, one bit per option. The
// history manager's write-back takes it; so does the composer.
struct RestoreOptions {
    std::uint64_t rawValue { 0 };

    constexpr RestoreOptions() = default;
    constexpr explicit RestoreOptions(std::uint64_t raw)
        : rawValue(raw)
    {
    }
    // The union of the options.
    constexpr RestoreOptions(std::initializer_list<RestoreOption> options)
    {
        for (RestoreOption option : options)
            rawValue |= static_cast<std::uint64_t>(option);
    }

    constexpr bool contains(RestoreOption option) const
    {
        return (rawValue & static_cast<std::uint64_t>(option)) != 0;
    }
    constexpr bool isEmpty() const { return rawValue == 0; }

    friend constexpr RestoreOptions operator|(RestoreOptions left, RestoreOptions right)
    {
        return RestoreOptions(left.rawValue | right.rawValue);
    }
    bool operator==(const RestoreOptions&) const = default;
};

} // namespace TolvanCore
