#pragma once

#include <TolvanLogging/Logger.h>

#include <TolvanDI/DI.h>
#include <TolvanDI/Factory.h>

#include <memory>
#include <string>

namespace TolvanLogging {

using LoggerFactory = TolvanDI::Factory<std::shared_ptr<Logger>, std::string>;

// The logging package's registrations.

// A new factory on each read; each product is a new LoggerImpl for the given
// source at the configured minimum level, writing to the process's one
// OSLogOutput (a singleton). Making a logger reads `loggingConfiguration()`.
LoggerFactory loggerFactory(const TolvanDI::DI&);

} // namespace TolvanLogging
