/*
 * Builds part of a store with sync off, switches sync on without an account and adds the rest,
 * then lets one run through while the server refuses its record uploads. The import of that run
 * has to complete the links and changes that tracking began, without making a second one for any
 * object. The test counts the rows and follows each change through its metadata to the entity it
 * stands for. The total of 16 is three applications, three lists (the history and two pinboards)
 * and ten items.
 */
#include <TolvanCore/Application.h>
#include <TolvanCore/Pinboard.h>

#include <Platform/EntityDescription.h>

#include "SyncTestProfile.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace TolvanCore {
namespace {

using Platform::CloudFault;
using SyncTesting::SyncProfile;

// The first run's import on a store with the history, two pinboards, ten
// items and three applications, whose upload then fails so that the change
// log stays as the import left it.
struct ImportRow {
    const char* name;
    // The objects made after this many were made go in while sync is on,
    // so tracking links and logs them before the import does.
    int untrackedApplications;
    int untrackedItems;
};

class SyncInitialImportTest : public SyncTesting::SyncProfileTest, public testing::WithParamInterface<ImportRow> {
protected:
    // Takes the range from `from` up to but not including `to`, so two calls that share a boundary
    // make no identifier twice.
    static void makeApplications(SyncProfile& profile, int from, int to)
    {
        for (int index = from; index < to; ++index) {
            QImage icon(16, 16, QImage::Format_ARGB32);
            icon.fill(Qt::darkCyan);
            Application::create(QString("org.example.app%1").arg(index), "App", icon, profile.view());
        }
    }

    static void makeItems(SyncProfile& profile, int from, int to)
    {
        // At least one application must exist already, since the index is taken modulo their
        // number. With three of them, items 0 and 3 share one.
        const auto applications = profile.all<Application>("Application");
        for (int index = from; index < to; ++index) {
            TextSnippet* item = profile.copy(QString("item %1").arg(index));
            item->setSourceApplication(applications[std::size_t(index) % applications.size()]);
            for (auto* board : profile.all<Pinboard>(Pinboard::kEntityName))
                if (index % 2 == 0)
                    item->addToList(*board);
        }
    }

    // 0 for applications, 1 for lists, 2 for items.
    static int kindOf(SyncProfile& profile, Platform::ManagedObject& change)
    {
        Platform::ManagedObject* metadata = change.object("metadata");
        auto id = metadata ? profile.store->objectIDForURI(metadata->stringValue("objectURI").value_or(QString()))
                           : std::nullopt;
        // A change without a link, or whose URI no longer resolves, counts as no kind. The three
        // counts in the test add up to 16, so a single -1 makes one of them fall short.
        if (!id)
            return -1;
        const std::string entity = id->entity().name();
        if (entity == "Application")
            return 0;
        if (entity == "PasteboardHistory" || entity == "Pinboard")
            return 1;
        return entity.ends_with("Snippet") ? 2 : -1;
    }
};

TEST_P(SyncInitialImportTest, LinksAndLogsEverySyncedObjectOnce)
{
    run([&] {
        SyncProfile profile(server, false);
        makeApplications(profile, 0, GetParam().untrackedApplications);
        for (const char* identifier : { "board-1", "board-2" }) {
            auto* board = profile.view().insertNewObject<Pinboard>(Pinboard::kEntityName);
            board->setIdentifier(identifier);
            board->setName(identifier);
        }
        makeItems(profile, 0, GetParam().untrackedItems);
        // Saved before sync is switched on, so these objects are left for the import to find.
        profile.save();
        // Tracked but not uploaded: no run gets through until the end.
        profile.cloud->faults().setAccountStatus(Platform::CloudAccountStatus::NoAccount);
        profile.manager->setEnabled(true);
        makeApplications(profile, GetParam().untrackedApplications, 3);
        makeItems(profile, GetParam().untrackedItems, 10);
        profile.save();
        CloudFault refused;
        refused.operation = Platform::CloudOperation::ModifyRecords;
        // Zero means the fault applies every time, so a repeated upload in the same run cannot get
        // through and clear the log.
        refused.times = 0;
        profile.cloud->faults().faults().addFault(refused);
        // Comes after the fault is in place, because from here on a run can reach the server.
        profile.cloud->faults().setAccountStatus(std::nullopt);

        EXPECT_FALSE(profile.sync());

        const auto links = profile.all("ObjectMetadata");
        auto changes = profile.all("ObjectChange");
        EXPECT_EQ(links.size(), 16u);
        ASSERT_EQ(changes.size(), 16u);
        // With 16 rows, 16 different URIs show that no object is linked twice, and 16 different
        // names that no two objects share a record.
        std::set<QString> linkedObjects;
        std::set<QString> names;
        for (auto* link : links) {
            linkedObjects.insert(link->stringValue("objectURI").value_or(QString()));
            names.insert(link->stringValue("cloudKitRecordName").value_or(QString()));
        }
        EXPECT_EQ(linkedObjects.size(), 16u);
        EXPECT_EQ(names.size(), 16u);
        // Ordering by object ID key stands for the order in which the changes were logged.
        std::sort(changes.begin(), changes.end(),
            [](auto* a, auto* b) { return a->objectID().key() < b->objectID().key(); });
        std::vector<int> kinds;
        for (auto* change : changes) {
            EXPECT_EQ(change->integerValue("changeType"), 0);
            // An insertion carries no list of properties, even where the object was changed again
            // after it was made.
            EXPECT_EQ(change->stringValue("changedProperties"), std::nullopt);
            kinds.push_back(kindOf(profile, *change));
        }
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 0), 3);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 1), 3);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 2), 10);
        // The import logs applications, then lists, then items.
        if (GetParam().untrackedApplications == 3 && GetParam().untrackedItems == 10) {
            // Holds only when the import logged everything. In the other row, tracking has already
            // logged items 6 to 9 before the import adds the application made first.
            EXPECT_TRUE(std::is_sorted(kinds.begin(), kinds.end()));
        }
    });
}

// The second row leaves one application and six items to the import, and two applications and four
// items to tracking. Both rows end with the same totals.
INSTANTIATE_TEST_SUITE_P(Stores, SyncInitialImportTest,
    testing::Values(ImportRow { "NothingTrackedBefore", 3, 10 }, ImportRow { "SomeObjectsTrackedBefore", 1, 6 }),
    [](const testing::TestParamInfo<ImportRow>& row) { return std::string(row.param.name); });

} // namespace
} // namespace TolvanCore
