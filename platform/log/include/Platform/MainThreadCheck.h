#pragma once

#include <string_view>

namespace Platform {

// Stops the process, naming the function, when it runs off the main thread.
// Main-only classes call it on entry; unlike an assertion it stays in every
// build, since a race it lets through corrupts state far from its cause.
void requireMainThread(std::string_view function);

} // namespace Platform

// The enclosing function's full name goes into the message.
#define TOLVAN_REQUIRE_MAIN_THREAD() ::Platform::requireMainThread(static_cast<const char*>(__PRETTY_FUNCTION__))
