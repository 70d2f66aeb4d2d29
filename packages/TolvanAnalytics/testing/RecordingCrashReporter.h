#pragma once

#include <TolvanAnalytics/CrashReporter.h>

#include <mutex>
#include <string>
#include <vector>

namespace TolvanAnalytics {

// A crash reporter that keeps every non-fatal report, in order; safe from
// any thread.
class RecordingCrashReporter final : public CrashReporter {
public:
    std::vector<std::string> nonFatals() const;

    // CrashReporter
    void recordNonFatal(std::string_view message) override;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_nonFatals;
};

} // namespace TolvanAnalytics
