/*
 * Turns a call made off the main thread into a fatal error that carries the caller's name.
 */
#include <Platform/MainThreadCheck.h>

#include <Platform/Fatal.h>
#include <Platform/MainThread.h>

#include <string>

namespace Platform {

void requireMainThread(std::string_view function)
{
    if (!isMainThread())
        fatalError(std::string(function) + " must be called on the main thread");
}

} // namespace Platform
