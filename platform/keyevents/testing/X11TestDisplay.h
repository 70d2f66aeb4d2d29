#pragma once

#include <QString>

#include <cstdint>

class QWindow;

namespace Platform {

// What tests under the private X server of tests/e2e/with-xvfb.sh ask of it
// beside their toolkit, each on a short connection of its own to $DISPLAY.

// The window that has the keyboard focus, or 0 (also without a display).
std::uint32_t inputFocusWindow();

// Waits until the shown window has the keyboard focus, in Qt's view, in the
// server's (the one posted keys go by) and in the window manager's (which
// moves the focus otherwise); false when it has not within
// kWindowManagerDeadline. The window manager is asked to activate it once
// it is exposed, and again each second while that has not taken effect.
bool waitForKeyboardFocus(QWindow& window);

// Switches the display's layout with setxkbmap (package x11-xkb-utils);
// answers whether setxkbmap succeeded.
bool setKeyboardLayout(const QString& layout, const QString& variant = {});

} // namespace Platform
