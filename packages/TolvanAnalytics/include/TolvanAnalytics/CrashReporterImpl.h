#pragma once

#include <TolvanAnalytics/CrashReporter.h>

namespace TolvanAnalytics {

// The crash reporter on Linux: nothing leaves the machine. A report is one
// line of the program's log at warning level, source "CrashReporter", so it
// reaches the journal beside the lines around the fault. Stateless; any
// thread.
class CrashReporterImpl final : public CrashReporter {
public:
    // CrashReporter
    void recordNonFatal(std::string_view message) override;
};

} // namespace TolvanAnalytics
