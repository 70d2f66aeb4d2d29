#pragma once

#include <QString>

#include <cstdint>

namespace Platform {

// What tests under the private X server of tests/e2e/with-xvfb.sh ask of it
// beside their toolkit, each on a short connection of its own to $DISPLAY.

// A window manager has announced itself on the root window.
bool hasWindowManager();

// The window that has the keyboard focus, or 0 (also without a display).
std::uint32_t inputFocusWindow();

// Switches the display's layout with setxkbmap (package x11-xkb-utils);
// answers whether setxkbmap succeeded.
bool setKeyboardLayout(const QString& layout, const QString& variant = {});

} // namespace Platform
