#pragma once

#include "LocalCloudSql.h"

namespace Platform {

// Checks that the database is ours and of a schema we know, then makes the
// tables when it is new. A file of another program, or of a newer schema, is
// refused before anything is written to it.
Status prepareLocalCloudSchema(LocalCloudConnection& connection, bool isMemory);

} // namespace Platform
