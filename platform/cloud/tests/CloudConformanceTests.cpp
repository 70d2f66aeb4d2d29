/*
 * Holds the backends in CloudTesting::kBackends to one shared set of rules for zones, records,
 * tokens, limits, assets, cancels and notices. SetUp opens a server in a temporary folder and
 * makes the zone kZone through the database of account-a on device-1. save and saveOne write
 * through that database, and fetch gathers the sink's callbacks into a FetchLog to compare. What a
 * client can't do itself, such as lowering a limit or cancelling mid-write, goes through the
 * CloudTestServer. An update starts from a saved record, whose change tag decides whether the
 * server accepts it.
 */
#include "CloudTestBackends.h"

#include <Platform/CloudDatabase.h>
#include <Platform/LocalCloudServer.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace Platform {
namespace {

using CloudTesting::Backend;

const QString kZone = QStringLiteral("Main");

// The record has no change tag, which means "create": saving it over a live record of the same
// name fails with ServerRecordChanged, while after a delete it creates again.
CloudRecord textRecord(const QString& name, const QString& text)
{
    CloudRecord record("Item", CloudRecordID { name, kZone });
    record.set("text", text);
    return record;
}

// What a fetch delivered, in order.
struct FetchLog {
    std::vector<CloudRecord> changed;
    std::vector<std::pair<CloudRecordID, QString>> deleted;
    std::vector<std::pair<int, ServerChangeToken>> batches; // changes before the token, the token
    std::optional<ServerChangeToken> completionToken;
    // An error of the zone comes through the sink, an error of the request as the return value;
    // one missing zone sets both, the request's being PartialFailure.
    std::optional<CloudError> zoneError;
    std::optional<CloudError> requestError;
    int completions { 0 };
    // Counts changes and deletions alike and goes back to 0 at each token, so after the fetch it
    // holds what came after the last token.
    int deliveredSinceToken { 0 };
};

// gtest makes a new fixture object for each test and backend, so each test opens its own folder
// and server. A skip or a failed ASSERT in SetUp keeps the test body from running, so bodies may
// use server and database without checking them.
class CloudConformanceTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        if (auto reason = CloudTesting::skipReason(GetParam()))
            GTEST_SKIP() << *reason;
        auto opened = GetParam().open(m_folder.path());
        ASSERT_TRUE(opened) << opened.error().message;
        server = *opened;
        database = server->database("account-a", "device-1");
        auto zones = database->modifyZones({ kZone }, {}, {});
        ASSERT_FALSE(zones.error) << zones.error->message;
    }

    // Fails no test itself: callers read the result, as some of them expect an error. Without a
    // target it writes as account-a on device-1.
    CloudRecordsResult save(std::vector<CloudRecord> records, std::vector<CloudRecordID> deletes = {},
        CloudDatabase* target = nullptr)
    {
        return (target ? *target : *database).modifyRecords(records, deletes, {}, {});
    }

    // EXPECT rather than ASSERT, since gtest's ASSERT macros can't return a value. After a failure
    // the test goes on with a nameless record in place of front() of an empty vector.
    CloudRecord saveOne(CloudRecord record)
    {
        auto result = save({ std::move(record) });
        EXPECT_FALSE(result.error) << result.error->message;
        return result.saved.empty() ? CloudRecord("Item", {}) : result.saved.front();
    }

    // Without a token it reads the zone from its start. The sink's lambdas write to the local log
    // by reference, so they must all have run by the time fetchZoneChanges returns.
    FetchLog fetch(std::optional<ServerChangeToken> token = std::nullopt, const QString& zone = kZone,
        CloudDatabase* target = nullptr)
    {
        FetchLog log;
        CloudFetchSink sink;
        sink.recordChanged = [&](const CloudRecord& record) {
            log.changed.push_back(record);
            ++log.deliveredSinceToken;
        };
        sink.recordDeleted = [&](const CloudRecordID& id, const QString& type) {
            log.deleted.emplace_back(id, type);
            ++log.deliveredSinceToken;
        };
        sink.tokensUpdated = [&](const QString&, const ServerChangeToken& next) {
            // exchange stores the count and clears it in one step: 200 changes before a token give
            // the pair (200, token), and the next batch counts from 0.
            log.batches.emplace_back(std::exchange(log.deliveredSinceToken, 0), next);
        };
        sink.zoneFetchCompleted = [&](const QString&, const std::optional<ServerChangeToken>& next,
                                      const std::optional<CloudError>& error) {
            ++log.completions;
            log.completionToken = next;
            log.zoneError = error;
        };
        log.requestError = (target ? *target : *database).fetchZoneChanges({ { zone, token } }, sink, {});
        return log;
    }

    // Declared first so that it is destroyed last: the backend may keep files in the folder while
    // server and database are still alive.
    QTemporaryDir m_folder;
    std::shared_ptr<CloudTestServer> server;
    std::shared_ptr<CloudDatabase> database;
};

// One suite per rule group, each run on every backend.
class CloudZoneRules : public CloudConformanceTest { };
class CloudConditionalSaveRules : public CloudConformanceTest { };
class CloudDeleteRules : public CloudConformanceTest { };
class CloudLimitRules : public CloudConformanceTest { };
class CloudFetchRules : public CloudConformanceTest { };
class CloudAccountRules : public CloudConformanceTest { };
class CloudCancelRules : public CloudConformanceTest { };
class CloudSubscriptionRules : public CloudConformanceTest { };
class CloudAssetRules : public CloudConformanceTest { };

// Rules 1 and 10: zones are upserts; a zone made again is a new epoch.
TEST_P(CloudZoneRules, ZoneSaveIsAnUpsertThatKeepsRecords)
{
    saveOne(textRecord("a", "one"));
    auto again = database->modifyZones({ kZone }, {}, {});
    ASSERT_FALSE(again.error);
    EXPECT_EQ(fetch().changed.size(), 1u);
}

TEST_P(CloudZoneRules, DeletedZoneIsNotFoundAndItsOldTokensExpireWhenMadeAgain)
{
    saveOne(textRecord("a", "one"));
    // Taken while the first zone is alive; it is tried against the missing zone and then against
    // the new one of the same name.
    const auto token = fetch().completionToken;
    ASSERT_TRUE(token);

    ASSERT_TRUE(server->deleteZone("account-a", kZone));
    auto missing = fetch(token);
    ASSERT_TRUE(missing.zoneError);
    EXPECT_EQ(missing.zoneError->code, CloudErrorCode::ZoneNotFound);
    ASSERT_TRUE(missing.requestError);
    EXPECT_EQ(missing.requestError->code, CloudErrorCode::PartialFailure);
    auto write = save({ textRecord("b", "two") });
    ASSERT_TRUE(write.error);
    ASSERT_EQ(write.error->partialErrors.size(), 1u);
    EXPECT_EQ(write.error->partialErrors[0].error.code, CloudErrorCode::ZoneNotFound);

    ASSERT_FALSE(database->modifyZones({ kZone }, {}, {}).error);
    // The zone has its old name again, yet the token belongs to the earlier epoch. It must be
    // refused, as resuming from it would hide that the old records are gone.
    auto expired = fetch(token);
    ASSERT_TRUE(expired.zoneError);
    EXPECT_EQ(expired.zoneError->code, CloudErrorCode::ChangeTokenExpired);
    auto fresh = fetch();
    EXPECT_FALSE(fresh.zoneError);
    EXPECT_TRUE(fresh.changed.empty()) << "a deleted zone takes its records with it";
}

// Rules 4, 5 and 12: "if server record unchanged".
TEST_P(CloudConditionalSaveRules, UpdateWritesOnlyChangedKeysAndNewSystemFields)
{
    CloudRecord first("Item", CloudRecordID { "a", kZone });
    first.set("text", QStringLiteral("one"));
    first.set("count", std::int64_t(1));
    first.set("gone", QByteArray("x"));
    const CloudRecord saved = saveOne(first);
    EXPECT_FALSE(saved.changeTag().isEmpty());
    EXPECT_EQ(saved.modifiedBy(), "device-1");

    // Rebuilt from system fields alone, the record has the change tag but no values. The update
    // therefore sends just count and gone, and text can only come back if the server kept its own
    // value.
    CloudRecord update = *CloudRecord::fromSystemFields(saved.encodeSystemFields());
    update.set("count", std::int64_t(2));
    update.remove("gone");
    const CloudRecord updated = saveOne(update);
    EXPECT_NE(updated.changeTag(), saved.changeTag());
    EXPECT_EQ(updated.created(), saved.created());

    auto log = fetch();
    ASSERT_EQ(log.changed.size(), 1u);
    const CloudRecord& fetched = log.changed[0];
    EXPECT_EQ(fetched.changeTag(), updated.changeTag());
    EXPECT_EQ(fetched.allKeys(), (QStringList { "count", "text" }));
    EXPECT_EQ(*fetched.value("text"), CloudFieldValue(QStringLiteral("one")));
    EXPECT_EQ(*fetched.value("count"), CloudFieldValue(std::int64_t(2)));
    EXPECT_TRUE(fetched.changedKeys().isEmpty());
}

TEST_P(CloudConditionalSaveRules, StaleTagFailsWithServerRecordAndWritesNothing)
{
    const CloudRecord saved = saveOne(textRecord("a", "one"));
    // A copy keeps the tag of the first save. other still matches the server and moves it to a new
    // tag, which leaves the later copy of saved one step behind.
    CloudRecord other = saved;
    other.set("text", QStringLiteral("two"));
    const CloudRecord current = saveOne(other);

    CloudRecord stale = saved;
    stale.set("text", QStringLiteral("three"));
    std::vector<std::pair<CloudRecordID, std::optional<CloudError>>> perRecord;
    // Errors come in request order, saves before deletes: 0 is b, 1 is the stale a, 2 is the
    // delete of c. Only a is at fault; the other two fail with it because a request is written as
    // a whole or not at all.
    auto result = database->modifyRecords({ textRecord("b", "new"), stale }, { { "c", kZone } },
        [&](const CloudRecordID& id, const std::optional<CloudError>& error) { perRecord.emplace_back(id, error); }, {});

    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, CloudErrorCode::PartialFailure);
    ASSERT_EQ(result.error->partialErrors.size(), 3u);
    EXPECT_EQ(result.error->partialErrors[0].item.name, "b");
    EXPECT_EQ(result.error->partialErrors[0].error.code, CloudErrorCode::BatchRequestFailed);
    const CloudError& conflict = result.error->partialErrors[1].error;
    EXPECT_EQ(conflict.code, CloudErrorCode::ServerRecordChanged);
    ASSERT_TRUE(conflict.serverRecord);
    EXPECT_EQ(conflict.serverRecord->changeTag(), current.changeTag());
    EXPECT_EQ(*conflict.serverRecord->value("text"), CloudFieldValue(QStringLiteral("two")));
    EXPECT_EQ(result.error->partialErrors[2].error.code, CloudErrorCode::BatchRequestFailed);
    ASSERT_EQ(perRecord.size(), 2u);
    EXPECT_EQ(perRecord[1].second->code, CloudErrorCode::ServerRecordChanged);
    EXPECT_TRUE(result.saved.empty());

    auto log = fetch();
    ASSERT_EQ(log.changed.size(), 1u) << "nothing of the failed request was written";
    EXPECT_EQ(log.changed[0].changeTag(), current.changeTag());
}

// One row of the tag rules. deleteFirst counts only with recordExists, and an empty expected means
// that the save succeeds.
struct ConditionCase {
    const char* name;
    bool recordExists;
    bool deleteFirst;
    const char* tag; // "live" for the live record's tag
    const char* type;
    std::optional<CloudErrorCode> expected;
};

// The name is also the record's name, so rows share a zone without touching each other's records.
// An empty tag asks for a create; a tag that is set asks for an update of the record that carries
// it.
const ConditionCase kConditionCases[] = {
    { "no_tag_no_record_creates", false, false, "", "Item", std::nullopt },
    { "live_tag_updates", true, false, "live", "Item", std::nullopt },
    { "no_tag_live_record_conflicts", true, false, "", "Item", CloudErrorCode::ServerRecordChanged },
    { "other_tag_conflicts", true, false, "other", "Item", CloudErrorCode::ServerRecordChanged },
    { "tag_never_made_is_unknown", false, false, "other", "Item", CloudErrorCode::UnknownItem },
    { "tag_of_deleted_is_unknown", true, true, "live", "Item", CloudErrorCode::UnknownItem },
    { "no_tag_after_delete_creates", true, true, "", "Item", std::nullopt },
    { "other_type_is_rejected", true, false, "live", "Link", CloudErrorCode::ServerRejectedRequest },
};

TEST_P(CloudConditionalSaveRules, ConditionalSaveFollowsTheTagRules)
{
    for (const auto& condition : kConditionCases) {
        SCOPED_TRACE(condition.name);
        const QString name = QString::fromUtf8(condition.name);
        QString liveTag;
        if (condition.recordExists) {
            // Read before the delete, so that tag_of_deleted_is_unknown sends a tag that was valid
            // once.
            liveTag = saveOne(textRecord(name, "old")).changeTag();
            if (condition.deleteFirst) {
                ASSERT_FALSE(save({}, { { name, kZone } }).error);
            }
        }
        CloudRecord record(condition.type, CloudRecordID { name, kZone });
        const QString tag = QString::fromUtf8(condition.tag) == "live" ? liveTag : QString::fromUtf8(condition.tag);
        // The tag is the condition the server checks; the record is built anew so that nothing
        // else of the earlier save goes with it.
        record.setSystemFields(tag, {}, {}, {});
        record.set("text", QStringLiteral("new"));
        auto result = save({ record });
        if (!condition.expected) {
            EXPECT_FALSE(result.error) << result.error->message;
            continue;
        }
        ASSERT_TRUE(result.error);
        ASSERT_EQ(result.error->partialErrors.size(), 1u);
        const CloudError& error = result.error->partialErrors[0].error;
        EXPECT_EQ(error.code, *condition.expected);
        EXPECT_EQ(error.serverRecord.has_value(), *condition.expected == CloudErrorCode::ServerRecordChanged);
    }
}

// Rule 6: deletions leave tombstones; a missing record deletes fine.
TEST_P(CloudDeleteRules, DeleteLeavesTombstoneAndMissingRecordsDeleteFine)
{
    saveOne(textRecord("a", "one"));
    const auto token = fetch().completionToken;
    auto result = save({}, { { "a", kZone }, { "never", kZone } });
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.deleted.size(), 2u);
    auto again = save({}, { { "a", kZone } });
    EXPECT_FALSE(again.error) << "a deleted record deletes again without error";

    auto log = fetch(token);
    EXPECT_TRUE(log.changed.empty());
    ASSERT_EQ(log.deleted.size(), 1u);
    EXPECT_EQ(log.deleted[0].first.name, "a");
    EXPECT_EQ(log.deleted[0].second, "Item");
    // The save of a put the zone at sequence 1 and its delete at 2; deleting never, and a a second
    // time, must not move it.
    EXPECT_EQ(log.completionToken->sequence(), token->sequence() + 1) << "only a live record's deletion is a change";
}

// Rule 8: limits.
TEST_P(CloudLimitRules, RequestOverLimitsFailsAsAWhole)
{
    std::vector<CloudRecord> many;
    for (int index = 0; index < 401; ++index)
        many.push_back(textRecord(QString::number(index), "x"));
    auto tooMany = save(many);
    ASSERT_TRUE(tooMany.error);
    EXPECT_EQ(tooMany.error->code, CloudErrorCode::LimitExceeded);
    // The records have no tags, so this save also shows that the refused request wrote nothing: a
    // leftover would conflict.
    many.pop_back();
    EXPECT_FALSE(save(many).error) << "400 items are allowed";

    // One value of 2097153 bytes, one over 2 MiB. With exactly 2097152 the save passes, so the
    // record's name and key don't count towards the limit.
    CloudRecord big("Item", CloudRecordID { "big", kZone });
    big.set("data", QByteArray(2 * 1024 * 1024 + 1, 'x'));
    auto tooBig = save({ big });
    ASSERT_TRUE(tooBig.error);
    EXPECT_EQ(tooBig.error->code, CloudErrorCode::LimitExceeded);
    big.set("data", QByteArray(2 * 1024 * 1024, 'x'));
    auto fits = save({ big });
    ASSERT_FALSE(fits.error) << "exactly 2 MiB is allowed";

    // The whole record is now 2 MiB and 1024 bytes, over the limit, but data is unchanged since
    // the save and isn't sent again.
    CloudRecord update = fits.saved[0];
    update.set("more", QByteArray(1024, 'y'));
    EXPECT_FALSE(save({ update }).error) << "an update counts only the keys it sends";
}

TEST_P(CloudLimitRules, InvalidNamesAndKeysFailTheirItem)
{
    struct Case {
        const char* label;
        QString name;
        QString key;
    };
    // Each row breaks one rule. The name with a NUL is given its length of 3, as fromUtf8 would
    // otherwise stop at the zero byte; 256 characters are one byte too many.
    const Case cases[] = {
        { "empty_name", "", "text" },
        { "long_name", QString(256, QLatin1Char('n')), "text" },
        { "nul_in_name", QString::fromUtf8("a\0b", 3), "text" },
        { "key_starting_with_digit", "k1", "1text" },
        { "key_with_dash", "k2", "te-xt" },
        { "key_too_long", "k3", QString(256, QLatin1Char('k')) },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.label);
        CloudRecord record("Item", CloudRecordID { item.name, kZone });
        record.set(item.key, QStringLiteral("v"));
        // fine is valid but goes down with its neighbour. As it is never written, the same
        // untagged record can be sent again for the next row.
        auto result = save({ record, textRecord("fine", "x") });
        ASSERT_TRUE(result.error);
        ASSERT_EQ(result.error->partialErrors.size(), 2u);
        EXPECT_EQ(result.error->partialErrors[0].error.code, CloudErrorCode::InvalidArguments);
        EXPECT_EQ(result.error->partialErrors[1].error.code, CloudErrorCode::BatchRequestFailed);
    }
    CloudRecord longest("Item", CloudRecordID { QString(255, QLatin1Char('n')), kZone });
    longest.set(QString(255, QLatin1Char('k')), QStringLiteral("v"));
    EXPECT_FALSE(save({ longest }).error) << "255 bytes of name and key are allowed";
}

// Rules 3 and 9: fetch in sequence order, in batches, at the latest state.
TEST_P(CloudFetchRules, FetchDeliversBatchesWithTokensAndLatestState)
{
    // An empty zone completes too, with a token at sequence 0 that later fetches can start from.
    const auto start = fetch();
    ASSERT_EQ(start.completions, 1);
    ASSERT_TRUE(start.completionToken);
    EXPECT_EQ(start.completionToken->sequence(), 0);

    std::vector<CloudRecord> batch;
    for (int index = 0; index < 400; ++index)
        batch.push_back(textRecord(QString("r%1").arg(index), "v1"));
    auto first = save(batch);
    ASSERT_FALSE(first.error);
    // 50 more writes: r0 written again, r1 deleted, 48 new records.
    std::vector<CloudRecord> more;
    // Starts from the saved record, as its tag lets the second write of r0 through.
    CloudRecord again = first.saved[0];
    again.set("text", QStringLiteral("v2"));
    more.push_back(again);
    for (int index = 400; index < 448; ++index)
        more.push_back(textRecord(QString("r%1").arg(index), "v1"));
    ASSERT_FALSE(save(more, { { "r1", kZone } }).error);

    // The first save took sequences 1 to 400 and the 50 writes end at 450, but each record stands
    // only at its latest one: 400 + 48 = 448 entries. With 1 and 2 vacated, the first 200 are 3 to
    // 202, the next 200 end at 402, and 48 remain for the completion.
    auto log = fetch(start.completionToken);
    ASSERT_EQ(log.batches.size(), 2u);
    EXPECT_EQ(log.batches[0].first, 200);
    EXPECT_EQ(log.batches[0].second.sequence(), 202) << "r0 and r1 moved past the first batch";
    EXPECT_EQ(log.batches[1].first, 200);
    EXPECT_EQ(log.deliveredSinceToken, 48);
    EXPECT_EQ(log.completions, 1);
    ASSERT_TRUE(log.completionToken);
    EXPECT_EQ(log.completionToken->sequence(), 450);
    EXPECT_EQ(log.changed.size() + log.deleted.size(), 448u) << "each record once";
    ASSERT_EQ(log.deleted.size(), 1u);
    EXPECT_EQ(log.deleted[0].second, "Item");
    const auto latest = std::find_if(log.changed.begin(), log.changed.end(),
        [](const CloudRecord& record) { return record.recordID().name == "r0"; });
    ASSERT_NE(latest, log.changed.end());
    EXPECT_EQ(*latest->value("text"), CloudFieldValue(QStringLiteral("v2")));

    auto resumed = fetch(log.batches[0].second);
    EXPECT_EQ(resumed.changed.size() + resumed.deleted.size(), 248u) << "a batch token resumes after its batch";

    // With nothing new there is still one completion, and its token stays equal, so a client can
    // poll without losing its place.
    auto idle = fetch(log.completionToken);
    EXPECT_EQ(idle.completions, 1);
    EXPECT_TRUE(idle.batches.empty());
    EXPECT_EQ(idle.completionToken, log.completionToken);
}

TEST_P(CloudFetchRules, EveryValueKindSurvivesTheRoundTrip)
{
    // These values would show a loss: a letter outside ASCII, a negative integer, bytes with a
    // zero that need their length given. The references point at records never saved, which the
    // server must accept.
    CloudRecord record("Item", CloudRecordID { "kinds", kZone });
    record.set("text", QStringLiteral("héllo"));
    record.set("integer", std::int64_t(-42));
    record.set("number", 2.5);
    record.set("date", CloudTimestamp { 1'700'000'000'123 });
    record.set("bytes", QByteArray("\x00\x01", 2));
    record.set("reference", CloudRecordReference { { "other", kZone } });
    record.set("references", CloudReferenceList { { { "x", kZone } }, { { "y", kZone } } });
    saveOne(record);
    auto log = fetch();
    ASSERT_EQ(log.changed.size(), 1u);
    EXPECT_EQ(log.changed[0].fields(), record.fields());
}

// Rule 15: one account never reaches another's database.
TEST_P(CloudAccountRules, AccountsAreApart)
{
    saveOne(textRecord("a", "one"));
    // Another account, same zone name: first the zone is missing there, then it exists but is
    // empty, and account-a still has its record.
    auto other = server->database("account-b", "device-9");
    auto log = fetch(std::nullopt, kZone, other.get());
    ASSERT_TRUE(log.zoneError);
    EXPECT_EQ(log.zoneError->code, CloudErrorCode::ZoneNotFound);
    ASSERT_FALSE(other->modifyZones({ kZone }, {}, {}).error);
    EXPECT_TRUE(fetch(std::nullopt, kZone, other.get()).changed.empty());
    EXPECT_EQ(fetch().changed.size(), 1u);
}

// Rule 13: cancellation.
TEST_P(CloudCancelRules, CancelledModifyLeavesTheServerAsItWas)
{
    const auto before = fetch().completionToken;
    std::vector<CloudRecord> records;
    for (int index = 0; index < 400; ++index)
        records.push_back(textRecord(QString("r%1").arg(index), "v"));
    CancelToken cancel;
    // Arms the server to cancel this token during the next write, so it must come right before the
    // modify, with no other write between. The token passed below is a copy that shares the same
    // state.
    server->cancelDuringNextWrite(cancel);
    int callbacks = 0;
    auto result = database->modifyRecords(records, {}, [&](auto&&...) { ++callbacks; }, cancel);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, CloudErrorCode::OperationCancelled);
    EXPECT_EQ(callbacks, 0);
    EXPECT_TRUE(result.saved.empty());
    auto log = fetch();
    EXPECT_TRUE(log.changed.empty());
    EXPECT_EQ(log.completionToken, before);

    // A token cancelled before the call stops both operations at the start: the error is the only
    // answer and the sink is never called.
    CancelToken early;
    early.cancel();
    EXPECT_EQ(database->modifyRecords(records, {}, {}, early).error->code, CloudErrorCode::OperationCancelled);
    CloudFetchSink silent;
    silent.zoneFetchCompleted = [](auto&&...) { ADD_FAILURE() << "no callback after a cancel"; };
    EXPECT_EQ(database->fetchZoneChanges({ { kZone, std::nullopt } }, silent, early)->code,
        CloudErrorCode::OperationCancelled);
}

TEST_P(CloudCancelRules, CancelAfterCommitReturnsTheCommittedResult)
{
    CancelToken cancel;
    int callbacks = 0;
    auto result = database->modifyRecords({ textRecord("a", "1"), textRecord("b", "2") }, {},
        [&](auto&&...) {
            // The callback runs after the commit, so a cancel from here can't undo the write: the
            // call still returns both records, and only the callback for b is dropped.
            ++callbacks;
            cancel.cancel();
        },
        cancel);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.saved.size(), 2u);
    EXPECT_EQ(callbacks, 1) << "no callback after the cancel";
    EXPECT_EQ(fetch().changed.size(), 2u);
}

TEST_P(CloudCancelRules, CancelBetweenFetchBatchesStopsTheCallbacks)
{
    // 300 records make one batch of 200 and a rest of 100. The cancel comes with the first token,
    // so the rest and the completion are never delivered.
    std::vector<CloudRecord> records;
    for (int index = 0; index < 300; ++index)
        records.push_back(textRecord(QString("r%1").arg(index), "v"));
    ASSERT_FALSE(save(records).error);
    CancelToken cancel;
    int changed = 0;
    int tokens = 0;
    CloudFetchSink sink;
    sink.recordChanged = [&](const CloudRecord&) { ++changed; };
    sink.tokensUpdated = [&](auto&&...) {
        ++tokens;
        cancel.cancel();
    };
    sink.zoneFetchCompleted = [](auto&&...) { ADD_FAILURE() << "no completion after a cancel"; };
    auto error = database->fetchZoneChanges({ { kZone, std::nullopt } }, sink, cancel);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, CloudErrorCode::OperationCancelled);
    EXPECT_EQ(changed, 200);
    EXPECT_EQ(tokens, 1);
}

// Rule 2: subscriptions are upserts; commits are noticed only while one exists.
TEST_P(CloudSubscriptionRules, CommitsAreNoticedWhileAContentAvailableSubscriptionExists)
{
    std::vector<QString> notices;
    server->setCommitObserver([&](const QString&, const QString& zone, const QString& device) {
        notices.push_back(zone + "/" + device);
    });
    saveOne(textRecord("a", "1"));
    // Notices reach the observer through this call, so it has to come before each check; without
    // it the empty list would prove nothing.
    server->deliverNotices();
    EXPECT_TRUE(notices.empty());
    auto saved = database->modifySubscriptions({ { "private-changes", true } }, {}, {});
    ASSERT_FALSE(saved.error);
    // Saved twice under one name, the subscription still gives a single notice for b. The earlier
    // commit of a isn't made up for.
    ASSERT_FALSE(database->modifySubscriptions({ { "private-changes", true } }, {}, {}).error);
    saveOne(textRecord("b", "1"));
    server->deliverNotices();
    EXPECT_EQ(notices, (std::vector<QString> { "Main/device-1" }));
    ASSERT_FALSE(database->modifySubscriptions({}, { "private-changes" }, {}).error);
    saveOne(textRecord("c", "1"));
    server->deliverNotices();
    EXPECT_EQ(notices.size(), 1u);
}

// Rule 11: assets are files on the way in and out, kept once by their hash.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    // The file is closed when this object goes out of scope, so the bytes are written out before
    // the caller saves the record.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

TEST_P(CloudAssetRules, MissingAssetFileFailsItsItem)
{
    CloudRecord record("Item", CloudRecordID { "a", kZone });
    record.set("asset", CloudAssetFile { m_folder.filePath("missing.bin") });
    auto result = save({ record, textRecord("b", "x") });
    ASSERT_TRUE(result.error);
    ASSERT_EQ(result.error->partialErrors.size(), 2u);
    EXPECT_EQ(result.error->partialErrors[0].error.code, CloudErrorCode::AssetFileNotFound);
    EXPECT_EQ(result.error->partialErrors[1].error.code, CloudErrorCode::BatchRequestFailed);
    EXPECT_FALSE(QString::fromStdString(result.error->partialErrors[0].error.message).contains("missing"))
        << "an error message never names the file";
}

TEST_P(CloudAssetRules, EqualBytesAreKeptOnceAndUnreferencedOnesGo)
{
    // Two contents in three files: one.bin and two.bin are equal and share one stored asset,
    // three.bin is the second.
    const QByteArray bytes(4096, 'a');
    CloudRecord first("Item", CloudRecordID { "a", kZone });
    first.set("asset", CloudAssetFile { writeFile(m_folder.filePath("one.bin"), bytes) });
    CloudRecord second("Item", CloudRecordID { "b", kZone });
    second.set("asset", CloudAssetFile { writeFile(m_folder.filePath("two.bin"), bytes) });
    second.set("other", CloudAssetFile { writeFile(m_folder.filePath("three.bin"), "different") });
    auto saved = save({ first, second });
    ASSERT_FALSE(saved.error) << saved.error->message;
    EXPECT_EQ(*server->assetCount("account-a"), 2);

    ASSERT_FALSE(save({}, { { "a", kZone } }).error);
    EXPECT_EQ(*server->assetCount("account-a"), 2) << "b still holds the shared bytes";
    // The record as saved has b's tag, and deleting a left it valid. Without other, the bytes of
    // three.bin have no holder and go.
    CloudRecord update = saved.saved[1];
    update.remove("other");
    ASSERT_FALSE(save({ update }).error);
    EXPECT_EQ(*server->assetCount("account-a"), 1);
    ASSERT_FALSE(save({}, { { "b", kZone } }).error);
    EXPECT_EQ(*server->assetCount("account-a"), 0);

    ASSERT_FALSE(save({ first }).error);
    EXPECT_EQ(*server->assetCount("account-a"), 1);
    ASSERT_FALSE(database->modifyZones({}, { kZone }, {}).error);
    EXPECT_EQ(*server->assetCount("account-a"), 0) << "a deleted zone takes its assets with it";
}

TEST_P(CloudAssetRules, FetchedAssetIsAPrivateFileUntilItsCallbackReturns)
{
    const QByteArray bytes(4096, 'z');
    CloudRecord record("Item", CloudRecordID { "a", kZone });
    record.set("asset", CloudAssetFile { writeFile(m_folder.filePath("in.bin"), bytes) });
    ASSERT_FALSE(save({ record }).error);

    QString seenPath;
    CloudFetchSink sink;
    sink.recordChanged = [&](const CloudRecord& fetched) {
        const auto* asset = std::get_if<CloudAssetFile>(fetched.value("asset"));
        ASSERT_NE(asset, nullptr);
        seenPath = asset->path;
        QFile file(asset->path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes);
        // Qt reports the rights of the current user beside those of the owner, so the user bits
        // are masked out; what remains must be read and write for the owner alone.
        EXPECT_EQ(file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(asset->path).absolutePath()).constData(), &info), 0);
        // The mask drops the file type bits. The folder must be 0700, so that only its owner can
        // list or enter it.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_FALSE(QFileInfo(asset->path).fileName().contains("in.bin"));
    };
    ASSERT_FALSE(database->fetchZoneChanges({ { kZone, std::nullopt } }, sink, {}));
    // An empty path would make the exists check below pass without the callback ever having run.
    ASSERT_FALSE(seenPath.isEmpty());
    EXPECT_FALSE(QFile::exists(seenPath)) << "the file goes when the callback returns";
}

TEST_P(CloudAssetRules, AssetOverTheLimitFailsItsItem)
{
    // database was made in SetUp, so the new limit has to reach databases already handed out. 101
    // bytes are then over it and 100 just fit.
    server->setMaximumAssetBytes(100);
    CloudRecord record("Item", CloudRecordID { "a", kZone });
    record.set("asset", CloudAssetFile { writeFile(m_folder.filePath("big.bin"), QByteArray(101, 'b')) });
    auto result = save({ record });
    ASSERT_TRUE(result.error);
    ASSERT_EQ(result.error->partialErrors.size(), 1u);
    EXPECT_EQ(result.error->partialErrors[0].error.code, CloudErrorCode::InvalidArguments);
    record.set("asset", CloudAssetFile { writeFile(m_folder.filePath("fits.bin"), QByteArray(100, 'b')) });
    EXPECT_FALSE(save({ record }).error);
}

// gtest runs a TEST_P suite only on the values named here, so a new fixture class needs its own
// line. backendName turns each backend into the suffix of its test names.
INSTANTIATE_TEST_SUITE_P(Backends, CloudZoneRules, testing::ValuesIn(CloudTesting::kBackends), CloudTesting::backendName);
INSTANTIATE_TEST_SUITE_P(Backends, CloudConditionalSaveRules, testing::ValuesIn(CloudTesting::kBackends), CloudTesting::backendName);
INSTANTIATE_TEST_SUITE_P(Backends, CloudDeleteRules, testing::ValuesIn(CloudTesting::kBackends), CloudTesting::backendName);
INSTANTIATE_TEST_SUITE_P(Backends, CloudLimitRules, testing::ValuesIn(CloudTesting::kBackends), CloudTesting::backendName);
INSTANTIATE_TEST_SUITE_P(Backends, CloudFetchRules, testing::ValuesIn(CloudTesting::kBackends), CloudTesting::backendName);
INSTANTIATE_TEST_SUITE_P(Backends, CloudAccountRules, testing::ValuesIn(CloudTesting::kBackends), CloudTesting::backendName);
INSTANTIATE_TEST_SUITE_P(Backends, CloudCancelRules, testing::ValuesIn(CloudTesting::kBackends), CloudTesting::backendName);
INSTANTIATE_TEST_SUITE_P(Backends, CloudAssetRules, testing::ValuesIn(CloudTesting::kBackends), CloudTesting::backendName);
INSTANTIATE_TEST_SUITE_P(Backends, CloudSubscriptionRules, testing::ValuesIn(CloudTesting::kBackends), CloudTesting::backendName);

} // namespace
} // namespace Platform
