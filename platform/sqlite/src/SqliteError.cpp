#include <Platform/SqliteError.h>

namespace Platform {

Error sqliteError(int code, std::string message)
{
    return Error { code, std::move(message) };
}

} // namespace Platform
