#include <TolvanLogging/LoggingConfiguration.h>

#include <gtest/gtest.h>

namespace {

// Loggers may be made only after the level is set, once per process, as the
// application shell does at start-up.
class LoggingEnvironment : public testing::Environment {
public:
    void SetUp() override { TolvanLogging::loggingConfiguration().set(TolvanLogging::LogLevel::debug); }
};

[[maybe_unused]] testing::Environment* const kLoggingEnvironment
    = testing::AddGlobalTestEnvironment(new LoggingEnvironment);

} // namespace
