#pragma once

#include <TolvanAnalytics/AnalyticsConfiguration.h>

#include <Platform/UserDefaultsImpl.h>

#include <gtest/gtest.h>

#include <memory>

namespace TolvanCore::Testing {

// Every persistent stack starts the search service, whose launch check
// reports to analytics. The shell configures analytics before that; a test
// process that includes this header does the same once, switched off, so
// stacks made by any of its tests resolve a quiet analytics facade.
class DisabledAnalyticsEnvironment final : public testing::Environment {
public:
    void SetUp() override
    {
        TolvanAnalytics::analyticsConfiguration().set(
            { .isEnabled = false, .defaults = std::make_shared<Platform::UserDefaultsImpl>() });
    }
};

// One registration per process, however many files include this header.
inline testing::Environment* const kDisabledAnalytics
    = testing::AddGlobalTestEnvironment(new DisabledAnalyticsEnvironment);

} // namespace TolvanCore::Testing
