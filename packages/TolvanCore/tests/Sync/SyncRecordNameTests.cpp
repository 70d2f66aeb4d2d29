#include <TolvanCore/Pinboard.h>

#include "SyncTestProfile.h"

#include <gtest/gtest.h>

#include <set>

namespace TolvanCore {
namespace {

using SyncTesting::SyncProfile;

class SyncRecordNameTest : public SyncTesting::SyncProfileTest {
protected:
    static Pinboard* namelessBoard(SyncProfile& profile, const QString& title)
    {
        auto* board = profile.view().insertNewObject<Pinboard>(Pinboard::kEntityName);
        board->setName(title);
        return board;
    }
};

// Every object gets its record name as it is made; one without cannot be
// synced. It is left out, the rest goes up, and the crash reporter hears of
// each such object once, however often sync meets it.
TEST_F(SyncRecordNameTest, AnObjectWithoutARecordNameIsReportedOnceAndTheRestSyncs)
{
    run([&] {
        Pinboard* first = nullptr;
        Pinboard* second = nullptr;
        {
            SyncProfile profile(server);
            first = namelessBoard(profile, "first");
            second = namelessBoard(profile, "second");
            profile.copy("kept");
            profile.save(); // tracked, then the run
            const std::vector<std::string> expected { "invalid_cloudkit_record_name_detected " + first->description().toStdString(),
                "invalid_cloudkit_record_name_detected " + second->description().toStdString() };
            const auto reports = crashReporter->nonFatals();
            EXPECT_EQ(reports.size(), 2u);
            EXPECT_EQ(std::set<std::string>(reports.begin(), reports.end()), std::set<std::string>(expected.begin(), expected.end()));

            // Met again by tracking and by a new import: not reported again.
            first->setName("renamed");
            profile.save();
            profile.manager->setEnabled(false);
            profile.manager->setEnabled(true);
            EXPECT_TRUE(profile.sync());
            EXPECT_EQ(crashReporter->nonFatals().size(), 2u);
            EXPECT_TRUE(profile.all("ObjectChange").empty());
        }

        SyncProfile other(server);
        EXPECT_TRUE(other.sync());
        EXPECT_EQ(other.all<TextSnippet>(TextSnippet::kEntityName).size(), 1u);
        EXPECT_TRUE(other.all(Pinboard::kEntityName).empty());
    });
}

} // namespace
} // namespace TolvanCore
