#pragma once

#include <TolvanLogging/LogLevel.h>

#include <TolvanDI/SharedConfiguration.h>

namespace TolvanLogging {

// The minimum level of every logger, set once by the application shell while
// it finishes launching (to info). A logger made before that stops the
// process with "LogLevel must be defined".
TolvanDI::SharedConfiguration<LogLevel>& loggingConfiguration();

} // namespace TolvanLogging
