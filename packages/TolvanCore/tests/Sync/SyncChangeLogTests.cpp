/*
 * Puts one item through two edits, each followed by a save, while the account status is forced to
 * NoAccount, then reads the ObjectMetadata and ObjectChange rows left in the store. After that the
 * account comes back, one sync runs, and the requests it made are reduced to sets of record names.
 * Each MergeRow supplies the two edits and the expected result. The fixture ties the steps
 * together by record name, which is computed from the entity name and the item's content bytes, so
 * it still identifies the item once the object is deleted.
 */
#include <TolvanCore/Sync/SyncEngine.h>
#include <TolvanCore/SnippetData.h>

#include "SyncTestProfile.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace TolvanCore {
namespace {

using SyncTesting::SyncProfile;

// Two saves of one item while no run can upload them: what stays in the
// change log for it, and what the next run sends.
class SyncChangeLogTest : public SyncTesting::SyncProfileTest {
protected:
    enum class Sent { Nothing, Save, Delete };

    // Notes the record name while the item still exists; after a deletion there is no content left
    // to compute it from.
    TextSnippet* copy(SyncProfile& profile, const QString& text)
    {
        TextSnippet* item = profile.copy(text);
        names[text] = Sync::itemRecordName(TextSnippet::kEntityName, item->data()->rawPasteboardItems().value_or(QByteArray()));
        return item;
    }

    // Recomputes the name of each stored item from its content, so it needs no metadata row. Null
    // when no item matches.
    static TextSnippet* find(SyncProfile& profile, const QString& name)
    {
        for (auto* item : profile.all<TextSnippet>(TextSnippet::kEntityName))
            if (Sync::itemRecordName(TextSnippet::kEntityName, item->data()->rawPasteboardItems().value_or(QByteArray())) == name)
                return item;
        return nullptr;
    }

    // Searches the metadata rows and not the items, so it also finds the row that outlives a
    // deleted item, as UpdateThenDelete expects.
    static Platform::ManagedObject* link(SyncProfile& profile, const QString& name)
    {
        for (auto* metadata : profile.all("ObjectMetadata"))
            if (metadata->stringValue("cloudKitRecordName") == name)
                return metadata;
        return nullptr;
    }

    std::map<QString, QString> names;
};

struct MergeRow {
    const char* name;
    const char* subject; // "synced" was uploaded before; any other text is new
    std::function<void(SyncProfile&, TextSnippet*)> first;
    std::function<void(SyncProfile&, TextSnippet*)> second;
    // In the rows below, 0 goes with a new item, 1 with an update and 2 with a deletion.
    std::optional<qint64> changeType; // none: neither a change nor a link is left
    // An empty set means that `changedProperties` must have no value at all.
    std::set<QString> keys;
    int sentSaves;
    int sentDeletes;
};

class SyncChangeMergeTest : public SyncChangeLogTest, public testing::WithParamInterface<MergeRow> { };

TEST_P(SyncChangeMergeTest, LeavesOneChangeAndSendsIt)
{
    run([&] {
        SyncProfile profile(server);
        copy(profile, "synced");
        profile.save();
        // The first upload must have emptied the log, or a row found later could not be put down
        // to the two edits.
        ASSERT_TRUE(profile.all("ObjectChange").empty());
        // Saves are tracked, but no run gets through to upload them.
        profile.cloud->faults().setAccountStatus(Platform::CloudAccountStatus::NoAccount);
        const QString subject = GetParam().subject;
        // A new item is not saved here. Its insertion goes into the save after `first`, which is
        // why the Insert rows pass `nothing` there.
        TextSnippet* item = subject == "synced" ? find(profile, names["synced"]) : copy(profile, subject);
        ASSERT_NE(item, nullptr);
        GetParam().first(profile, item);
        profile.save();
        GetParam().second(profile, item);
        profile.save();

        Platform::ManagedObject* metadata = link(profile, names[subject]);
        // The change is reached through its link, so a row that belongs to another record cannot
        // pass for this one.
        Platform::ManagedObject* change = metadata ? metadata->object("change") : nullptr;
        if (!GetParam().changeType) {
            EXPECT_EQ(metadata, nullptr);
            EXPECT_TRUE(profile.all("ObjectChange").empty());
        } else {
            ASSERT_NE(change, nullptr);
            EXPECT_EQ(profile.all("ObjectChange").size(), 1u);
            EXPECT_EQ(change->integerValue("changeType"), GetParam().changeType);
            const auto keys = change->stringValue("changedProperties");
            EXPECT_EQ(keys.has_value(), !GetParam().keys.empty());
            // Compared as a set because the order of the names does not matter: "title,timestamp"
            // and "timestamp,title" both pass.
            const QStringList split = keys.value_or(QString()).split(',', Qt::SkipEmptyParts);
            EXPECT_EQ(std::set<QString>(split.begin(), split.end()), GetParam().keys);
        }

        // Counted before the account comes back, so that the upload of "synced" at the start is
        // left out of the totals.
        const std::size_t before = profile.cloud->watched().requests().size();
        profile.cloud->faults().setAccountStatus(std::nullopt);
        EXPECT_TRUE(profile.sync());
        // By record: a save the server answers with a conflict goes again.
        std::set<QString> saved;
        std::set<QString> deleted;
        const auto requests = profile.cloud->watched().requests();
        for (std::size_t index = before; index < requests.size(); ++index) {
            for (const auto& record : requests[index].saves)
                saved.insert(record.recordID().name);
            for (const auto& id : requests[index].deletes)
                deleted.insert(id.name);
        }
        EXPECT_EQ(int(saved.size()), GetParam().sentSaves);
        EXPECT_EQ(int(deleted.size()), GetParam().sentDeletes);
    });
}

void retitle(SyncProfile&, TextSnippet* item) { item->setTitle(QString("titled")); }
void touch(SyncProfile&, TextSnippet* item) { item->setTimestamp(Platform::toTimestamp(std::chrono::system_clock::now())); }
void remove(SyncProfile& profile, TextSnippet* item) { profile.view().deleteObject(*item); }
void nothing(SyncProfile&, TextSnippet*) { }
// Ignores the item it is handed, which `remove` has already deleted by then. The same text gives
// the same content, hence the same record name.
void copyAgain(SyncProfile& profile, TextSnippet*) { profile.copy("synced"); }

// In DeleteThenInsert the second copy takes over the deleted item's record, so one change of type
// 0 remains and the run sends one save and no delete. InsertThenDelete cancels out: the server
// never had the record, so neither a row nor a request is left.
INSTANTIATE_TEST_SUITE_P(Merges, SyncChangeMergeTest,
    testing::Values(
        MergeRow { "UpdateThenUpdate", "synced", retitle, touch, 1, { "title", "timestamp" }, 1, 0 },
        MergeRow { "InsertThenUpdate", "new", nothing, retitle, 0, {}, 1, 0 },
        MergeRow { "InsertThenDelete", "new", nothing, remove, std::nullopt, {}, 0, 0 },
        MergeRow { "UpdateThenDelete", "synced", retitle, remove, 2, {}, 0, 1 },
        MergeRow { "DeleteThenInsert", "synced", remove, copyAgain, 0, {}, 1, 0 }),
    [](const testing::TestParamInfo<MergeRow>& row) { return std::string(row.param.name); });

} // namespace
} // namespace TolvanCore
