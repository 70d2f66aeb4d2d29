#include "CoreKeyboardMapping.h"

#include <algorithm>

namespace Platform {

std::span<const std::uint32_t> CoreKeyboardMapping::keysymsOf(std::uint8_t keycode) const
{
    if (keycode < firstKeycode || keysymsPerKeycode == 0)
        return {};
    const std::size_t offset = static_cast<std::size_t>(keycode - firstKeycode) * keysymsPerKeycode;
    if (offset + keysymsPerKeycode > keysyms.size())
        return {};
    return std::span<const std::uint32_t>(keysyms).subspan(offset, keysymsPerKeycode);
}

std::optional<std::uint8_t> findSpareKeycode(const CoreKeyboardMapping& mapping)
{
    if (mapping.keysymsPerKeycode == 0)
        return std::nullopt;
    const std::size_t keycodeCount = mapping.keysyms.size() / mapping.keysymsPerKeycode;
    for (std::size_t index = keycodeCount; index-- > 0;) {
        const std::size_t keycode = mapping.firstKeycode + index;
        if (keycode > 255)
            continue;
        const auto keysyms = mapping.keysymsOf(static_cast<std::uint8_t>(keycode));
        if (std::all_of(keysyms.begin(), keysyms.end(), [](std::uint32_t keysym) { return keysym == 0; }))
            return static_cast<std::uint8_t>(keycode);
    }
    return std::nullopt;
}

bool holdsOnly(const CoreKeyboardMapping& mapping, std::uint8_t keycode, std::uint32_t keysym)
{
    const auto keysyms = mapping.keysymsOf(keycode);
    return !keysyms.empty() && keysyms.front() == keysym
        && std::all_of(keysyms.begin(), keysyms.end(),
            [keysym](std::uint32_t each) { return each == keysym || each == 0; });
}

} // namespace Platform
