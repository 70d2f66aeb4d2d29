/*
 * Reports a fatal message on standard error first, flushed, then as a Fault entry in the system
 * log, and aborts.
 */
#include <Platform/Fatal.h>

#include <Platform/SystemLog.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace Platform {

void fatalError(std::string_view message)
{
    const std::string text(message);
    std::fprintf(stderr, "Fatal error: %s\n", text.c_str());
    std::fflush(stderr);
    SystemLogger("Fatal", "Fatal").write(LogType::Fault, text);
    std::abort();
}

} // namespace Platform
