#include "SyncTestProfile.h"

#include <gtest/gtest.h>

namespace TolvanCore {
namespace {

using SyncTesting::SyncProfile;

// How many records each request carries when one save logs `items` inserts:
// at most 400 a request, and a larger upload is halved before anything is
// sent, so the requests stay even.
struct RequestRow {
    const char* name;
    int items;
    std::vector<std::size_t> sizes;
};

class SyncUploadRequestTest : public SyncTesting::SyncProfileTest, public testing::WithParamInterface<RequestRow> { };

TEST_P(SyncUploadRequestTest, SplitsAtFourHundredRecords)
{
    run([&] {
        SyncProfile profile(server);
        profile.copy("first");
        profile.save(); // the history and its first item are up
        const std::size_t before = profile.cloud->watched().requests().size();
        for (int index = 0; index < GetParam().items; ++index)
            profile.copy(QString("item %1").arg(index));
        profile.save();

        std::vector<std::size_t> sizes;
        const auto requests = profile.cloud->watched().requests();
        for (std::size_t index = before; index < requests.size(); ++index)
            sizes.push_back(requests[index].saves.size());
        EXPECT_EQ(sizes, GetParam().sizes);
    });
}

INSTANTIATE_TEST_SUITE_P(Sizes, SyncUploadRequestTest,
    testing::Values(RequestRow { "One", 1, { 1 } }, RequestRow { "FourHundred", 400, { 400 } },
        RequestRow { "FourHundredAndOne", 401, { 200, 201 } },
        RequestRow { "EightHundredAndOne", 801, { 400, 200, 201 } }),
    [](const testing::TestParamInfo<RequestRow>& row) { return std::string(row.param.name); });

} // namespace
} // namespace TolvanCore
