#pragma once

#include <string_view>

namespace TolvanAnalytics {

// The crash reporter of the process, resolved from the container as
// `TolvanAnalytics::crashReporter`. It takes the faults that did not stop the
// program but that no code path should leave behind (a programming error,
// stored data in a state nothing should write), so that they are seen.
// Callable from any thread; nothing is reported back.
class CrashReporter {
public:
    virtual ~CrashReporter() = default;

    // One non-fatal report. The message names the fault with a fixed word,
    // then what the fault concerns: ids, type names and counts, never
    // clipboard content, file names or URLs.
    virtual void recordNonFatal(std::string_view message) = 0;
};

} // namespace TolvanAnalytics
