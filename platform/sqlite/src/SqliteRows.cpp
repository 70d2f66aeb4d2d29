#include <Platform/SqliteRows.h>

namespace Platform {

Status stepUntilDone(SqliteStatement& statement)
{
    while (true) {
        auto hasRow = statement.step();
        if (!hasRow)
            return hasRow.error();
        if (!*hasRow)
            break;
    }
    statement.reset();
    return {};
}

} // namespace Platform
