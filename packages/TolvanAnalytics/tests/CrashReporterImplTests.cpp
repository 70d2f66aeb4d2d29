/*
 * Resolves the crash reporter through dependency injection, reports one non-fatal problem and
 * checks the single log entry that a capturing sink received for its category, type and unchanged
 * message.
 */
#include <TolvanAnalytics/CrashReporterImpl.h>
#include <TolvanAnalytics/DIRegistrations.h>

#include <CapturingLogSink.h>

#include <gtest/gtest.h>

#include "AnalyticsTestSupport.h"

namespace TolvanAnalytics {
namespace {

TEST(CrashReporterImplTest, ANonFatalReportIsOneWarningLineOfItsOwnSource)
{
    Testing::configureLogging();
    // In place before the report is made, so that the entry has somewhere to land.
    Platform::CapturingLogSink sink;

    TolvanDI::DI::resolve(crashReporter)->recordNonFatal("invalid_cloudkit_record_name_detected Pinboard p7");

    const auto entries = sink.entries();
    // Fatal on purpose: front() on an empty vector is undefined, so the test must stop here when
    // nothing was captured.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().category, "CrashReporter");
    // Warnings reach the journal as errors; the program's errors as faults.
    EXPECT_EQ(entries.front().type, Platform::LogType::Error);
    EXPECT_EQ(entries.front().message, "invalid_cloudkit_record_name_detected Pinboard p7");
}

} // namespace
} // namespace TolvanAnalytics
