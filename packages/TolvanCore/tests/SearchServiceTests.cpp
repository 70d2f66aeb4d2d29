#include "StoreTestModel.h"

#include <TolvanCore/SearchService.h>

#include <Platform/PersistentContainer.h>

#include "CapturingLogSink.h"
#include "MainLoop.h"

#include <gmock/gmock.h>

namespace TolvanCore {
namespace {

TEST(SearchServiceTest, StartsOnceAndWarnsOnASecondStart)
{
    auto container = Platform::PersistentContainer::openInMemory(StoreTesting::model());
    ASSERT_TRUE(container) << container.error().message;
    SearchService service;
    EXPECT_FALSE(service.hasStartedIndexing());

    Platform::CapturingLogSink sink;
    service.startIndexing(**container);
    EXPECT_TRUE(service.hasStartedIndexing());
    EXPECT_FALSE(sink.contains("Indexing has already started"));

    service.startIndexing(**container);
    EXPECT_THAT(sink.messages(), testing::Contains("Indexing has already started"));
    Platform::drainMainQueue();
}

} // namespace
} // namespace TolvanCore
