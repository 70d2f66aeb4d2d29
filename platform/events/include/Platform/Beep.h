#pragma once

#include <functional>

namespace Platform {

// The short warning sound for a key or click that does nothing. On X11 it is
// the server's bell; without an X connection it does nothing. Main thread
// only.
void beep();

// Replaces what beep() does, for tests; an empty function restores the bell.
void setBeepHandler(std::function<void()> handler);

} // namespace Platform
