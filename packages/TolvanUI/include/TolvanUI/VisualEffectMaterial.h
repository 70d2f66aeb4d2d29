#pragma once

namespace TolvanUI {

// The materials the screens ask for, in their stored values.
enum class VisualEffectMaterial : int {
    Popover = 6,
    WindowBackground = 12,
    HUDWindow = 13,
    UnderWindowBackground = 21,
};

enum class VisualEffectBlendingMode : int {
    BehindWindow = 0,
    WithinWindow = 1,
};

enum class VisualEffectState : int {
    FollowsWindowActiveState = 0,
    Active = 1,
    Inactive = 2,
};

} // namespace TolvanUI
