#pragma once

namespace TolvanAccessibilityAccess {

// Whether we run in a native Wayland session: XDG_SESSION_TYPE is "wayland",
// or WAYLAND_DISPLAY is set while we talk to XWayland. Keys posted there
// reach only X clients, so direct zorir cannot work even though XWayland has
// XTEST. Read from the environment on every call; any thread.
bool isNativeWaylandSession();

} // namespace TolvanAccessibilityAccess
