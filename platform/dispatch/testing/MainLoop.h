#pragma once

#include <chrono>
#include <functional>

namespace Platform {

// Turns the Qt event loop until the condition holds or the timeout passes;
// answers whether the condition held. Tests use it instead of sleeps.
bool runMainLoopUntil(const std::function<bool()>& condition,
    std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Turns the Qt event loop until nothing posted is left to run.
void drainMainQueue();

} // namespace Platform
