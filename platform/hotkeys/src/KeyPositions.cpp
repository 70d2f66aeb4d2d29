#include <Platform/KeyPositions.h>

#include "XkbLayout.h"

namespace Platform {

std::optional<std::int64_t> virtualKeyCodeOfEvdevKey(std::uint32_t nativeKeyCode)
{
    // Positions do not move with the layout, so one compiled US keymap names
    // every key; it is made once and only read afterwards.
    static const auto layout = XkbLayout::fromNames("us");
    return layout ? layout->keyCode(nativeKeyCode) : std::nullopt;
}

} // namespace Platform
