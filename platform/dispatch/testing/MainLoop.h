#pragma once

#include <chrono>
#include <functional>

namespace Platform {

// How long a test waits on the window manager (a window managed, exposed or
// made active, a state or a close request handled) before it takes the step
// for lost. With two cores kept busy and the window manager at nice 10, such
// a step was measured to take tens of milliseconds once the window manager
// runs (tests/e2e/with-xvfb.sh waits until it manages windows); the deadline
// leaves room for a far busier machine, so only a fault reaches it.
inline constexpr std::chrono::seconds kWindowManagerDeadline { 30 };

// Turns the Qt event loop until the condition holds or the timeout passes;
// answers whether the condition held. Tests use it instead of sleeps.
bool runMainLoopUntil(const std::function<bool()>& condition,
    std::chrono::milliseconds timeout = std::chrono::seconds(10));

// As runMainLoopUntil, but from inside a running event loop (exec), as the
// program's own events arrive: an object deleted later, and a nested loop
// such as a modal window's, then behave as they do in the program, where
// turning the loop by hand would run the deletions sooner.
bool runEventLoopUntil(const std::function<bool()>& condition,
    std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Turns the Qt event loop until nothing posted is left to run.
void drainMainQueue();

} // namespace Platform
