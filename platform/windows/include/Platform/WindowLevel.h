#pragma once

class QWidget;

namespace Platform {

// How high a window stands among the desktop's windows. Levels from
// kFloating up stay above ordinary windows; kScreenSaver also bypasses the
// window manager (override-redirect), so it is never framed, moved or
// focused by it.
namespace WindowLevel {
inline constexpr int kNormal = 0;
inline constexpr int kFloating = 24;
inline constexpr int kScreenSaver = 1000;
} // namespace WindowLevel

// Sets the window's flags for the level and remembers it. Flags take effect
// at the next show; a visible window is shown again at once, as Qt hides a
// window whose flags change. Main thread only.
void setWindowLevel(QWidget& window, int level);

// The level last set, kNormal when none was.
int windowLevel(const QWidget& window);

} // namespace Platform
