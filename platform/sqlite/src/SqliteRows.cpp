/*
 * Runs a statement to its end, passing over its rows, then resets it.
 */
#include <Platform/SqliteRows.h>

namespace Platform {

Status stepUntilDone(SqliteStatement& statement)
{
    while (true) {
        auto hasRow = statement.step();
        TOLVAN_TRY(hasRow);
        if (!*hasRow)
            break;
    }
    statement.reset();
    return {};
}

} // namespace Platform
