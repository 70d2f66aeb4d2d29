/*
 * Plays out sync between separate stores that share one server, and checks that they end with the
 * same items, pinboards, applications and links. A test typically edits through a machine's view
 * context, saves, lets both sides settle and then compares them. Faults are armed on one machine's
 * own container, so a failure can be placed on the sending or the receiving side. Records written
 * through a separate database handle reach the server without any sync manager, which lets a test
 * send data a machine would not send itself. Items are matched by their archived content, and
 * copiedContents() maps a test's short texts to that content. The status text tests at the end of
 * the first namespace need no server.
 */
#include <TolvanCore/Application.h>
#include <TolvanCore/CloudAsset.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryTrimming.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/SnippetData.h>
#include <TolvanCore/Sync/CloudKitUnavailableError.h>
#include <TolvanCore/Sync/SyncManagerImpl.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanCore/TolvanModel.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>

#include "CapturingLogSink.h"
#include "FaultInjectingCloudDatabase.h"
#include "MainLoop.h"
#include "SyncServerTest.h"

#include <QCoreApplication>
#include <QThread>
#include <Platform/NotificationCenter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <random>
#include <set>
#include <memory>

namespace TolvanCore {
namespace {

using Platform::CloudErrorCode;
using Platform::CloudFault;
using Platform::CloudOperation;

using Machine = SyncMachine;

// For cases that need no row of their own: the backend is the whole parameter, so each test runs
// once for each entry of kBackends.
class SyncTwoMachinesTest : public SyncServerTest<Backend> { };

// Three rounds build on each other: a creates, b edits what it downloaded, then a deletes. Each
// round settles before the next begins, so no edit here competes with another.
TEST_P(SyncTwoMachinesTest, CopiesTitlesPinboardsAndDeletionsReachTheOtherSide)
{
    Machine a(*server);
    Machine b(*server);
    TextSnippet* first = a.copy("first");
    a.copy("second");
    auto* board = a.view().insertNewObject<Pinboard>(Pinboard::kEntityName);
    board->setIdentifier("board-1");
    board->setName("Work");
    first->addToList(*board);
    a.save();
    settle(a, b);
    // The archived content identifies an item in both stores. The pointer `first` belongs to a's
    // context and says nothing about b's object, so b's copy has to be looked up.
    const QByteArray firstContent = Machine::contentOf(first);
    TextSnippet* there = b.find(firstContent);
    ASSERT_NE(there, nullptr);
    EXPECT_EQ(b.all<Pinboard>("Pinboard").size(), 1u);

    there->setTitle(QString("titled on b"));
    b.all<Pinboard>("Pinboard").front()->setName("Renamed");
    b.save();
    settle(a, b);
    EXPECT_EQ(a.find(firstContent)->title(), QString("titled on b"));
    EXPECT_EQ(a.all<Pinboard>("Pinboard").front()->name(), "Renamed");

    // The item is looked up afresh and deleted on the side that made it, after b has changed its
    // title. The one item left on b is "second", so the deletion took nothing else with it.
    a.view().deleteObject(*a.find(firstContent));
    a.save();
    settle(a, b);
    EXPECT_EQ(b.find(firstContent), nullptr);
    EXPECT_EQ(b.all<TextSnippet>("TextSnippet").size(), 1u);
}

// Both sides copy the same text on their own before they settle. Equal content must join the two
// into one item instead of leaving two, and the title set on b must survive, since a's copy was
// never given one.
TEST_P(SyncTwoMachinesTest, TheSameCopyOnBothSidesIsOneItem)
{
    Machine a(*server);
    Machine b(*server);
    a.copy("shared");
    a.save();
    b.copy("shared")->setTitle(QString("from b"));
    b.save();
    settle(a, b);
    ASSERT_EQ(a.all<TextSnippet>("TextSnippet").size(), 1u);
    EXPECT_EQ(a.all<TextSnippet>("TextSnippet").front()->title(), QString("from b"));
}

// Names the machine whose container gets the fault: Sender is a, which uploads, and Receiver is b,
// which downloads.
enum class Side { Sender, Receiver };

struct FaultRow {
    std::string name;
    CloudFault fault;
    // Whether the faulty side reports Failed right after the run that met the fault. It is false
    // for faults that are overcome within the same run, such as a request over the limit or an
    // expired token.
    bool firstRunFails;
    Side side { Side::Sender };
    // When true, the test writes the record name of item 7 into the fault. The table cannot hold
    // that name, because it is derived from content that exists only once the item has been
    // copied.
    bool namesAnItem { false };
    // GoogleTest finds PrintTo by argument-dependent lookup, so a failing parameter shows up as
    // its name instead of a dump of its bytes.
    friend void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.name; }
};

class SyncFaultTest : public SyncServerTest<std::tuple<Backend, FaultRow>> { };

TEST_P(SyncFaultTest, BothSidesEndIdenticalAfterTheFault)
{
    // Nine items in fetch batches of three take several batches, so a download can break off after
    // its first batch with records still to come.
    server->setFetchBatchSize(3);
    Machine a(*server, 2);
    Machine b(*server, 2);
    // Items 0 to 4 go up in a run without faults, so the fault later meets a store that is already
    // linked to the server.
    for (int index = 0; index < 5; ++index)
        a.copy(QString("item %1").arg(index));
    a.save();
    EXPECT_TRUE(a.sync());
    CloudFault fault = row().fault;
    // Items 5 to 8 are new in the upload that follows. Only a row with namesAnItem ties the fault
    // to one of them, item 7; in other rows the fault keeps the record name it came with.
    for (int index = 5; index < 9; ++index) {
        TextSnippet* item = a.copy(QString("item %1").arg(index));
        if (row().namesAnItem && index == 7)
            fault.recordName = Sync::itemRecordName("TextSnippet", Machine::contentOf(item));
    }
    a.find(Machine::contentOf(a.all<TextSnippet>("TextSnippet").front()))->setTitle(QString("t"));
    Machine& faulty = row().side == Side::Sender ? a : b;
    // The fault is armed after the clean upload and before the second save. Armed any earlier, it
    // could be used up by the first five items.
    faulty.cloud->faults().addFault(fault);
    // For the sender, the save starts the run that meets the fault.
    a.save();
    // A receiver's fault sits on b's container, which a's upload does not pass through, so b has
    // to start a fetch of its own to meet it.
    if (row().side == Side::Receiver) {
        EXPECT_FALSE(b.sync());
    }
    // The status must be read before settle, because the runs that follow replace it with their
    // own outcome.
    EXPECT_EQ(std::holds_alternative<SyncManager::Status::Failed>(faulty.manager->status().state),
        row().firstRunFails);
    settle(a, b);
    // Five items from the first upload and four from the second. A higher count would mean that a
    // repeated upload made duplicates, a lower one that the fault lost records.
    EXPECT_EQ(b.all<TextSnippet>("TextSnippet").size(), 9u);
}

// Rows that leave out the last fields get Side::Sender and no named item. ReplyLostAfterCommit is
// the row where the sender sees a failure although the server has kept the records, so the retry
// sends what is already there.
INSTANTIATE_TEST_SUITE_P(Faults, SyncFaultTest,
    rowsOnEveryServer(std::vector<FaultRow> {
        FaultRow { "LimitExceeded",
            fault(CloudFault::Kind::RequestError, CloudOperation::ModifyRecords, CloudErrorCode::LimitExceeded),
            false },
        FaultRow { "ReplyLostAfterCommit",
            fault(CloudFault::Kind::CommittedReplyLost, CloudOperation::ModifyRecords), true },
        FaultRow { "RateLimited",
            fault(CloudFault::Kind::RequestError, CloudOperation::ModifyRecords, CloudErrorCode::RequestRateLimited),
            true },
        FaultRow { "NetworkFailureMidDownload",
            fault(CloudFault::Kind::FetchFailsAfterBatch, CloudOperation::FetchZoneChanges, CloudErrorCode::NetworkFailure, 1),
            true, Side::Receiver },
        FaultRow { "ExpiredToken",
            fault(CloudFault::Kind::RequestError, CloudOperation::FetchZoneChanges, CloudErrorCode::ChangeTokenExpired),
            false },
        FaultRow { "PerItemErrorInPartialFailure",
            fault(CloudFault::Kind::ItemError, CloudOperation::ModifyRecords, CloudErrorCode::QuotaExceeded),
            true, Side::Sender, true } }),
    rowOnServerName<FaultRow>);

TEST_P(SyncTwoMachinesTest, ADeletedZoneIsSetUpAndFilledAgain)
{
    Machine a(*server);
    Machine b(*server);
    a.copy("kept");
    a.save();
    settle(a, b);
    // The zone goes away on the server itself, not through either machine. From here "kept" exists
    // only in the two local stores, and neither side may take the loss of the zone as a deletion
    // of its items.
    ASSERT_TRUE(server->deleteZone(server->containerAccount(), "Main"));
    b.copy("after");
    b.save();
    settle(a, b);
    // Two on each side: "kept", sent again from a local store, and "after", copied once the zone
    // was gone.
    EXPECT_EQ(a.all<TextSnippet>("TextSnippet").size(), 2u);
    EXPECT_EQ(b.all<TextSnippet>("TextSnippet").size(), 2u);
}

TEST_P(SyncTwoMachinesTest, SwitchedOffAndOnImportsWithoutDuplicates)
{
    Machine a(*server);
    Machine b(*server);
    a.copy("one");
    a.copy("two");
    a.save();
    settle(a, b);
    b.manager->setEnabled(false);
    // Switching off finishes its work later, so the test waits for idle before it reads the status
    // and switches on again.
    ASSERT_TRUE(Platform::runMainLoopUntil([&] { return b.manager->isIdle(); }));
    const auto now = Platform::toTimestamp(std::chrono::system_clock::now());
    // A manager that is switched off has no status text at all, which differs from an empty text
    // or an error.
    EXPECT_FALSE(b.manager->status().localizedDescription(now).has_value());
    b.manager->setEnabled(true);
    settle(a, b);
    // Switching on again must match the stored items with the server's records by content.
    // Treating them as new would leave four items instead of two.
    EXPECT_EQ(a.all<TextSnippet>("TextSnippet").size(), 2u);
    EXPECT_EQ(b.all<TextSnippet>("TextSnippet").size(), 2u);
}

// One edit made on one side after both were in step; the other side must
// end with exactly the same synced state.
struct EditRow {
    std::string name;
    // Runs on b once both sides hold "first" on board-1, "second" on no pinboard, and board-2 with
    // display order 1. The test saves afterwards, so an edit needs no save of its own.
    std::function<void(Machine& editor)> edit;
    // Runs on a after both sides have settled, so it sees just what came over through the server.
    std::function<void(Machine& other)> check;
    friend void PrintTo(const EditRow& row, std::ostream* out) { *out << row.name; }
};

class SyncEditTest : public SyncServerTest<std::tuple<Backend, EditRow>> { };

TEST_P(SyncEditTest, ReachesTheOtherSide)
{
    Machine a(*server);
    Machine b(*server);
    TextSnippet* first = a.copy("first");
    a.copy("second");
    first->addToList(*a.board("board-1"));
    a.board("board-2")->setDisplayOrder(1);
    a.save();
    settle(a, b);
    // The edit is made on b, which got its data by download, so the change travels against the
    // direction of the first upload.
    row().edit(b);
    b.save();
    settle(a, b);
    row().check(a);
}

TextSnippet* byText(Machine& machine, const QString& text)
{
    // find takes archived content, not text, so the text must have been registered in
    // copiedContents() first, by copying it or through wholeItemRecord. A text that was never
    // registered yields empty content.
    return machine.find(copiedContents()[text]);
}

INSTANTIATE_TEST_SUITE_P(Edits, SyncEditTest,
    rowsOnEveryServer(std::vector<EditRow> {
        EditRow { "EraseHistory",
            [](Machine& m) {
                for (auto* one : m.all<TextSnippet>("TextSnippet"))
                    m.view().deleteObject(*one);
            },
            [](Machine& m) { EXPECT_TRUE(m.all<TextSnippet>("TextSnippet").empty()); } },
        EditRow { "RecolourAndReorderPinboards",
            [](Machine& m) {
                // Colour and order change on the same pinboard in one save, and both fields have
                // to arrive. The order moves to 5, so the check cannot pass on a value left from
                // the setup.
                m.board("board-1")->setColor(QColor(Qt::red));
                m.board("board-1")->setDisplayOrder(5);
            },
            [](Machine& m) {
                EXPECT_EQ(m.board("board-1")->color(), QColor(Qt::red));
                EXPECT_EQ(m.board("board-1")->displayOrder(), 5);
            } },
        EditRow { "DeletePinboard",
            [](Machine& m) { m.view().deleteObject(*m.board("board-2")); },
            [](Machine& m) { EXPECT_EQ(m.all<Pinboard>("Pinboard").size(), 1u); } },
        EditRow { "PinUnpinAndMove",
            [](Machine& m) {
                // One save holds a pure addition ("second" to board-2) and a move ("first" from
                // board-1 to board-2), so the upload has to carry a removed link as well as new
                // ones.
                byText(m, "second")->addToList(*m.board("board-2"));
                byText(m, "first")->removeFromList(*m.board("board-1"));
                byText(m, "first")->addToList(*m.board("board-2"));
            },
            [](Machine& m) {
                // Membership is asked for one pinboard at a time, because a copied item is also on
                // the history and its full set of lists is longer than the pinboards named here.
                EXPECT_TRUE(byText(m, "first")->containsObject("lists", *m.board("board-2")));
                EXPECT_FALSE(byText(m, "first")->containsObject("lists", *m.board("board-1")));
                EXPECT_TRUE(byText(m, "second")->containsObject("lists", *m.board("board-2")));
            } },
        EditRow { "NewPinboardWithAnItem",
            [](Machine& m) {
                Pinboard* board = m.board("board-3");
                board->setName("Fresh");
                // The item and its pinboard are both new in the same save, so the other side has
                // to link two records it has never seen.
                m.copy("third")->addToList(*board);
            },
            [](Machine& m) {
                // An ASSERT inside a lambda leaves just that lambda. That is enough here, since
                // the check is the last thing the test does.
                ASSERT_NE(byText(m, "third"), nullptr);
                EXPECT_TRUE(byText(m, "third")->containsObject("lists", *m.board("board-3")));
                EXPECT_EQ(m.board("board-3")->name(), "Fresh");
            } },
        EditRow { "ReCopyAfterTheOtherSideDeleted",
            [](Machine& m) { byText(m, "second")->setTimestamp(Platform::toTimestamp(std::chrono::system_clock::now())); },
            [](Machine& m) { EXPECT_NE(byText(m, "second"), nullptr); } } }),
    rowOnServerName<EditRow>);

TEST_P(SyncTwoMachinesTest, AnItemDeletedOnOneSideAndEditedOnTheOtherComesBack)
{
    Machine a(*server);
    Machine b(*server);
    a.copy("contested");
    a.save();
    settle(a, b);
    // With sync off, a does not hear of the deletion b is about to make and keeps its own item.
    a.manager->setEnabled(false);
    b.find(Machine::contentOf(a.all<TextSnippet>("TextSnippet").front()));
    // b deletes while a is away; a edits, then comes back.
    b.view().deleteObject(*b.all<TextSnippet>("TextSnippet").front());
    b.save();
    a.all<TextSnippet>("TextSnippet").front()->setTitle(QString("kept"));
    a.save();
    // a still holds the item, now with a new title, while the server has lost it. Coming back on,
    // a sends it up again and b gets back what it deleted: the edit wins over the deletion.
    a.manager->setEnabled(true);
    settle(a, b);
    ASSERT_EQ(b.all<TextSnippet>("TextSnippet").size(), 1u);
}

// A pinboard or application whose record the server holds after its item's
// (renamed after both went up): with one record per batch the item comes
// first, in the same run or in the run before.
struct LateTargetRow {
    std::string name;
    // Chooses what the item refers to: a pinboard through its lists when true, its source
    // application when false.
    bool isPinboard;
    // When true, b's first download is cut off between the item and its target, so the reference
    // has to outlive the run. When false, both come in one run, in different batches.
    bool acrossRuns;
    friend void PrintTo(const LateTargetRow& row, std::ostream* out) { *out << row.name; }
};

class SyncLateTargetTest : public SyncServerTest<std::tuple<Backend, LateTargetRow>> { };

TEST_P(SyncLateTargetTest, TheItemJoinsItsTargetWhenItComes)
{
    // One record per batch keeps the item and its target apart. In a shared batch the target could
    // be at hand already and nothing would have to wait.
    server->setFetchBatchSize(1);
    Machine a(*server);
    TextSnippet* item = a.copy("late target");
    Pinboard* board = nullptr;
    Application* application = nullptr;
    if (row().isPinboard) {
        board = a.board("board-late");
        item->addToList(*board);
    } else {
        application = a.view().insertNewObject<Application>(Application::kEntityName);
        application->setValue("bundleIdentifier", QString("org.example.editor"));
        application->setName("Editor");
        item->setSourceApplication(application);
    }
    a.save();
    EXPECT_TRUE(a.sync());
    // Renaming touches the target alone, so its record moves behind the item's in the server's
    // order of changes. Without this second upload, the target might come down first.
    if (board)
        board->setName("Renamed");
    else
        application->setName("Editor 2");
    a.save();
    EXPECT_TRUE(a.sync());
    // b is made only after both uploads, so its first download meets the records in their final
    // order.
    Machine b(*server);
    if (row().acrossRuns) {
        // The server's order is now: history, item, target.
        b.cloud->faults().addFault(fault(CloudFault::Kind::FetchFailsAfterBatch, CloudOperation::FetchZoneChanges,
            CloudErrorCode::NetworkFailure, 2));
        // Two batches of one record get through, the history and the item, and then the fetch
        // fails. What came before the failure stays saved, so the item is in the store with one
        // reference waiting.
        EXPECT_FALSE(b.sync());
        ASSERT_NE(b.find(copiedContents()["late target"]), nullptr);
        EXPECT_EQ(b.waitingCount(), 1u);
        EXPECT_TRUE(b.all<Pinboard>("Pinboard").empty());
        EXPECT_TRUE(b.all<Application>("Application").empty());
    }
    settle(a, b);
    TextSnippet* there = b.find(copiedContents()["late target"]);
    ASSERT_NE(there, nullptr);
    if (row().isPinboard) {
        EXPECT_EQ(Machine::listsOf(there), QStringList({ "board-late", PasteboardHistory::kIdentifier }));
        ASSERT_EQ(b.all<Pinboard>("Pinboard").size(), 1u);
        // The new name shows that the pinboard was filled from its own record and was not made up
        // from the bare reference.
        EXPECT_EQ(b.all<Pinboard>("Pinboard").front()->name(), "Renamed");
    } else {
        ASSERT_NE(there->sourceApplication(), nullptr);
        EXPECT_EQ(there->sourceApplication()->name(), "Editor 2");
        EXPECT_EQ(b.all<Application>("Application").size(), 1u);
    }
    EXPECT_EQ(b.waitingCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Targets, SyncLateTargetTest,
    rowsOnEveryServer(std::vector<LateTargetRow> { LateTargetRow { "PinboardInALaterBatch", true, false },
        LateTargetRow { "PinboardInALaterRun", true, true },
        LateTargetRow { "ApplicationInALaterBatch", false, false },
        LateTargetRow { "ApplicationInALaterRun", false, true } }),
    rowOnServerName<LateTargetRow>);

TEST_P(SyncTwoMachinesTest, AChangeNoticeStartsARun)
{
    Machine a(*server);
    Machine b(*server);
    EXPECT_TRUE(a.sync());
    a.manager->registerForChangeNotifications();
    // The listener has to be in place before b saves; a change sent earlier could go by unnoticed.
    ASSERT_TRUE(Platform::runMainLoopUntil([&] { return server->containersListen(); }));
    TextSnippet* item = b.copy("noticed");
    const QByteArray content = Machine::contentOf(item);
    b.save();
    // a is not asked to sync after this point, so the item can arrive only if the notice itself
    // started a run.
    EXPECT_TRUE(Platform::runMainLoopUntil([&] { return a.find(content) != nullptr; }));
}

// Runs one engine step off the main thread while the main loop turns (the
// step waits on the main thread for its merges).
Platform::Status offMain(const std::function<Platform::Status()>& work)
{
    // Both threads touch `done` at the same time, so it is atomic. `result` can be a plain value
    // because it is read only after join().
    std::atomic<bool> done { false };
    Platform::Status result;
    std::thread worker([&] {
        result = work();
        done = true;
    });
    EXPECT_TRUE(Platform::runMainLoopUntil([&] { return done.load(); }));
    // The join comes after the loop has seen `done`. Joining first would block the main thread
    // while the step waits for it, and neither could go on.
    worker.join();
    // Runs what the step left on the main queue, so the caller looks at a store with those changes
    // applied.
    Platform::drainMainQueue();
    return result;
}

TEST_P(SyncTwoMachinesTest, KeysSavedButNotYetLoggedAreNotOverwrittenByADownload)
{
    Machine a(*server);
    Machine b(*server);
    a.copy("edited on both");
    a.save();
    settle(a, b);
    const QByteArray content = copiedContents()["edited on both"];
    a.find(content)->setTitle(QString("remote"));
    // The remote side changes two keys, title and timestamp, while b will have an unsent change to
    // the title alone. The download must then keep one key and take over the other.
    a.find(content)->setTimestamp(Platform::toTimestamp(std::chrono::system_clock::now() + std::chrono::hours(1)));
    a.save();
    // b's tracking has not logged its title yet.
    b.manager.reset();
    // With the manager gone, this save is not tracked by anything, which is the state between a
    // save and its log entry. The unsent key is therefore added by hand.
    b.find(content)->setTitle(QString("mine"));
    ASSERT_TRUE(b.view().save());
    auto keys = std::make_shared<Sync::UnsentKeys>();
    // Keys are noted by the object's URI and by name, so protection covers single fields and not
    // the whole item.
    keys->add(b.find(content)->objectID().uriRepresentation().toString(), { "title" });
    {
        auto engine = std::make_shared<Sync::SyncEngine>(*b.store, b.cloud->privateDatabase(), keys);
        EXPECT_TRUE(offMain([&] { return engine->run({}); }));
        // The engine is released on the worker as well, with the main loop turning, so anything
        // its teardown needs from the main thread can still run. The reference capture matters: a
        // copy would leave this pointer holding the engine.
        EXPECT_TRUE(offMain([&] { engine.reset(); return Platform::Status {}; }));
    }
    EXPECT_EQ(b.find(content)->title(), QString("mine"));
    // Dates travel in milliseconds.
    EXPECT_EQ(std::chrono::floor<std::chrono::milliseconds>(*b.find(content)->timestamp()),
        std::chrono::floor<std::chrono::milliseconds>(*a.find(content)->timestamp()));
}

// A text item's record as another device sends it: its checksum and its
// content as an asset (in the private temporary folder, as uploads make
// them), named by `name`.
Platform::CloudRecord wholeItemRecord(const QString& name, const QString& text = QStringLiteral("whole"))
{
    const QByteArray content = *PasteboardItem::archiveList({ PasteboardItem::textItem(text) });
    // Registers the text, so a test can find the item after it is downloaded although no machine
    // ever copied it.
    copiedContents()[text] = content;
    auto asset = CloudAsset::create(content);
    EXPECT_TRUE(asset);
    Platform::CloudRecord record("TextSnippet", Platform::CloudRecordID { name, "Main" });
    // The checksum is simply the text and not a digest of the content; a later check reads "whole"
    // back from the store.
    record.set("checksum", text);
    record.set("data", Platform::CloudAssetFile { asset->fileURL().toLocalFile() });
    return record;
}

TEST_P(SyncTwoMachinesTest, ADownloadedObjectThatFailsItsChecksIsSkippedAndTheRoundGoesOn)
{
    Machine a(*server);
    a.copy("kept");
    a.save();
    EXPECT_TRUE(a.sync());
    // A second database handle on the same account. It writes records as given, so it can send
    // ones that lack fields.
    auto other = server->database(server->containerAccount(), "other-device");
    Platform::CloudRecord noContent("TextSnippet", Platform::CloudRecordID { "no-content", "Main" });
    noContent.set("checksum", QString("no-content"));
    // The reference is there to show that a skipped record leaves no wait behind: waitingCount
    // must still be 0 after the run.
    noContent.set("lists", Platform::CloudReferenceList { { Platform::CloudRecordID { "board-7", "Main" } } });
    Platform::CloudRecord noChecksum = wholeItemRecord("no-checksum", "unnamed");
    noChecksum.remove("checksum");
    // The good record stands between the two bad ones, so its arrival shows that a skip neither
    // ends the batch nor undoes it.
    const auto sent = other->modifyRecords({ noContent, wholeItemRecord("whole-one"), noChecksum }, {}, {}, {});
    ASSERT_FALSE(sent.error);

    Platform::CapturingLogSink log;
    EXPECT_TRUE(a.sync()) << "bad records never fail the run";
    EXPECT_TRUE(log.contains("Skipped record no-content of type TextSnippet: TextSnippet has no content record"));
    EXPECT_TRUE(log.contains("Skipped record no-checksum of type TextSnippet: TextSnippet has no checksum"));
    EXPECT_NE(a.find(copiedContents()["whole"]), nullptr) << "the rest of the batch is saved";
    EXPECT_EQ(a.find(copiedContents()["unnamed"]), nullptr);
    // "kept" and "whole"; neither of the two bad records made an item.
    EXPECT_EQ(a.all<TextSnippet>("TextSnippet").size(), 2u);
    EXPECT_TRUE(a.all<Pinboard>("Pinboard").empty()) << "what a skipped record made goes with it";
    EXPECT_EQ(a.waitingCount(), 0u);

    // The batch's token was saved: the skipped records do not come again.
    log.clear();
    EXPECT_TRUE(a.sync());
    EXPECT_FALSE(log.contains("Skipped record no-content of type TextSnippet: TextSnippet has no content record"));

    // A change that would spoil a stored item loses its changes; the item
    // keeps what it had, and later changes still arrive.
    const auto stored = std::find_if(sent.saved.begin(), sent.saved.end(),
        [](const Platform::CloudRecord& record) { return record.recordID().name == "whole-one"; });
    ASSERT_NE(stored, sent.saved.end());
    // Starts from the record as the server returned it, so this goes up as a change to the stored
    // item and not as a new one.
    Platform::CloudRecord spoiled = *stored;
    spoiled.remove("checksum");
    // The title is valid in itself. It must still not be applied, because a record that fails its
    // checks loses all its changes, not just the bad one.
    spoiled.set("title", QString("spoiled"));
    const auto resent = other->modifyRecords({ spoiled }, {}, {}, {});
    ASSERT_FALSE(resent.error);
    log.clear();
    EXPECT_TRUE(a.sync());
    EXPECT_TRUE(log.contains("Skipped record whole-one of type TextSnippet: TextSnippet has no checksum"));
    TextSnippet* whole = a.find(copiedContents()["whole"]);
    ASSERT_NE(whole, nullptr);
    // The stored item keeps its old checksum and still has no title, so nothing of the spoiled
    // version was written.
    EXPECT_EQ(whole->checksum(), "whole");
    EXPECT_FALSE(whole->title().has_value());
    // Builds on the spoiled version, the latest the server holds, and puts the checksum back. Its
    // arrival shows that one skipped change does not cut the item off from later ones.
    Platform::CloudRecord mended = resent.saved.at(0);
    mended.set("checksum", QString("whole"));
    mended.set("title", QString("mended"));
    ASSERT_FALSE(other->modifyRecords({ mended }, {}, {}, {}).error);
    EXPECT_TRUE(a.sync());
    EXPECT_EQ(a.find(copiedContents()["whole"])->title(), "mended");
}

TEST_P(SyncTwoMachinesTest, RemoteDataThatDoesNotFitIsSkippedAndTheRestApplied)
{
    Machine a(*server);
    EXPECT_TRUE(a.sync());
    auto other = server->database(server->containerAccount(), "other-device");
    // A type the model does not have is passed over without failing the run, and the item sent in
    // the same request still arrives.
    Platform::CloudRecord unknown("Bogus", Platform::CloudRecordID { "x", "Main" });
    unknown.set("name", QString("whatever"));
    Platform::CloudRecord item = wholeItemRecord("feed");
    // A number where the model wants text. Just this field is dropped and the item comes in
    // without a title, unlike a missing checksum or missing content, which drops the whole record.
    item.set("title", std::int64_t(42));
    // 1000 milliseconds, so the stored timestamp must be one second after the epoch.
    item.set("timestamp", Platform::CloudTimestamp { 1000 });
    item.set("lists", Platform::CloudReferenceList { { Platform::CloudRecordID { "board-9", "Main" } } });
    ASSERT_FALSE(other->modifyRecords({ unknown, item }, {}, {}, {}).error);
    EXPECT_TRUE(a.sync());
    ASSERT_EQ(a.all<TextSnippet>("TextSnippet").size(), 1u);
    TextSnippet* arrived = a.all<TextSnippet>("TextSnippet").front();
    EXPECT_FALSE(arrived->title().has_value());
    EXPECT_EQ(arrived->timestamp(), Platform::Timestamp(std::chrono::milliseconds(1000)));
    // A list not in the store yet is waited for, never made.
    EXPECT_TRUE(a.all<Pinboard>("Pinboard").empty());
    EXPECT_TRUE(arrived->objects("lists").empty());
    EXPECT_EQ(a.waitingCount(), 1u);
}

Platform::CloudReferenceList references(const QStringList& names)
{
    Platform::CloudReferenceList list;
    // Keeps the order of the names and puts each record in the "Main" zone. No record has to exist
    // under a name, which is how the tests make references that wait.
    for (const QString& name : names)
        list.push_back({ Platform::CloudRecordID { name, "Main" } });
    return list;
}

Platform::CloudRecord boardRecord(const QString& identifier)
{
    // The record is named by the pinboard's identifier, so a reference to "board-late" is met by
    // boardRecord("board-late").
    Platform::CloudRecord record("Pinboard", Platform::CloudRecordID { identifier, "Main" });
    record.set("identifier", identifier);
    record.set("name", QString("Late"));
    record.set("displayOrder", std::int64_t(1));
    return record;
}

Platform::CloudRecord applicationRecord()
{
    // The fixed name equals the one in the fixture's sourceApplication reference, so this record
    // is what ends that wait.
    Platform::CloudRecord record("Application", Platform::CloudRecordID { "org.example.late", "Main" });
    record.set("bundleIdentifier", QString("org.example.late"));
    record.set("name", QString("Late"));
    return record;
}

// The record names a reference field holds, in its order.
QStringList namesIn(const Platform::CloudRecord& record, const QString& key)
{
    QStringList names;
    const Platform::CloudFieldValue* value = record.value(key);
    // An absent field gives a null value, both branches are passed over and the result is empty. A
    // field holding a single reference gives a list of one name.
    if (const auto* list = value ? std::get_if<Platform::CloudReferenceList>(value) : nullptr)
        for (const auto& one : *list)
            names << one.recordID.name;
    if (const auto* one = value ? std::get_if<Platform::CloudRecordReference>(value) : nullptr)
        names << one->recordID.name;
    return names;
}

// An item another device sent before its pinboard and its application: it
// waits for both while the row does its part, then (if the row says so)
// their records follow.
class SyncWaitingReferenceTest;

// The fixture is declared ahead of this row because each needs the other: the row's functions take
// the fixture, and the fixture's base class takes the row as a parameter.
struct WaitingRow {
    std::string name;
    // Runs when the item is in the store and exactly two references wait, one for the pinboard and
    // one for the application.
    std::function<void(SyncWaitingReferenceTest&)> whileWaiting;
    // Whether the test sends board-late and the application once whileWaiting is done. Rows with
    // false show that a wait also ends when its target never comes.
    bool targetsCome;
    // Runs after two more runs of a. Whatever the row did, nothing may be waiting afterwards.
    std::function<void(SyncWaitingReferenceTest&)> check;
    friend void PrintTo(const WaitingRow& row, std::ostream* out) { *out << row.name; }
};

// SetUp leaves `a` holding a downloaded item whose pinboard and application are not on the server.
// The members, and the inherited server, are public because the rows' lambdas stand outside the
// class.
class SyncWaitingReferenceTest : public SyncServerTest<std::tuple<Backend, WaitingRow>> {
public:
    using SyncServerTest::server;
    // Optional, so that it is built in SetUp after the base class has run and has not skipped or
    // failed.
    std::optional<Machine> a;
    std::shared_ptr<Platform::CloudDatabase> other;
    // SetUp replaces this with the record as the server returned it, and a row that changes the
    // item again starts from that copy.
    Platform::CloudRecord item { "TextSnippet", Platform::CloudRecordID { "unset", "Main" } };

    void SetUp() override
    {
        SyncServerTest::SetUp();
        // A skip or a fatal failure inside the base SetUp returns from that function alone, so it
        // has to be checked here before the server is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        a.emplace(*server);
        ASSERT_TRUE(a->sync());
        other = server->database(server->containerAccount(), "other-device");
        const QByteArray content = *PasteboardItem::archiveList({ PasteboardItem::textItem("waiting") });
        // The name is derived from the content, as for uploaded items, so a's own later changes to
        // this item go to the same record.
        Platform::CloudRecord record = wholeItemRecord(Sync::itemRecordName("TextSnippet", content), "waiting");
        record.set("lists", references({ "board-late" }));
        record.set("sourceApplication", Platform::CloudRecordReference { { "org.example.late", "Main" } });
        item = send({ record }).at(0);
        ASSERT_TRUE(a->sync());
    }

    std::vector<Platform::CloudRecord> send(const std::vector<Platform::CloudRecord>& records)
    {
        const auto sent = other->modifyRecords(records, {}, {}, {});
        EXPECT_FALSE(sent.error);
        return sent.saved;
    }

    void removeOnTheServer(const std::vector<QString>& names)
    {
        std::vector<Platform::CloudRecordID> ids;
        for (const QString& name : names)
            ids.push_back({ name, "Main" });
        EXPECT_FALSE(other->modifyRecords({}, ids, {}, {}).error);
    }

    TextSnippet* waiting() { return a->find(copiedContents()["waiting"]); }

    // The item's record as the server holds it now.
    std::optional<Platform::CloudRecord> itemOnTheServer()
    {
        // Fetching without a token reads the zone from its start, so the answer does not depend on
        // what was fetched before. It stays empty if the record is not on the server.
        std::optional<Platform::CloudRecord> found;
        Platform::CloudFetchSink sink;
        sink.recordChanged = [&](const Platform::CloudRecord& record) {
            if (record.recordID() == item.recordID())
                found = record;
        };
        EXPECT_FALSE(other->fetchZoneChanges({ Platform::CloudZoneFetch { "Main", std::nullopt } }, sink, {}));
        return found;
    }
};

TEST_P(SyncWaitingReferenceTest, WaitsForItsTargets)
{
    TextSnippet* arrived = waiting();
    ASSERT_NE(arrived, nullptr);
    EXPECT_TRUE(arrived->objects("lists").empty());
    EXPECT_EQ(arrived->sourceApplication(), nullptr);
    EXPECT_TRUE(a->all<Pinboard>("Pinboard").empty()) << "nothing is made for a record that has not come";
    EXPECT_TRUE(a->all<Application>("Application").empty());
    // One wait for the pinboard and one for the application.
    EXPECT_EQ(a->waitingCount(), 2u);

    row().whileWaiting(*this);
    if (row().targetsCome)
        send({ boardRecord("board-late"), applicationRecord() });
    EXPECT_TRUE(a->sync());
    EXPECT_TRUE(a->sync());
    row().check(*this);
    EXPECT_EQ(a->waitingCount(), 0u) << "nothing waits once its target came or went";

    // The server holds what this side holds: a machine starting now agrees.
    Machine b(*server);
    settle(*a, b);
}

// The rows differ in how the wait ends: the targets come, the item goes, the targets' deletions
// come, or the sync state is cleared. Rows whose item is gone still let the targets come, to show
// that a late target does not bring the item back.
INSTANTIATE_TEST_SUITE_P(Waiting, SyncWaitingReferenceTest,
    rowsOnEveryServer(std::vector<WaitingRow> {
        WaitingRow { "TargetsComeInALaterRun", [](SyncWaitingReferenceTest&) {}, true,
            [](SyncWaitingReferenceTest& fixture) {
                ASSERT_NE(fixture.waiting(), nullptr);
                // Only the pinboard, without the history, because the record's lists field named
                // nothing else.
                EXPECT_EQ(Machine::listsOf(fixture.waiting()), QStringList { "board-late" });
                ASSERT_NE(fixture.waiting()->sourceApplication(), nullptr);
                EXPECT_EQ(fixture.waiting()->sourceApplication()->name(), "Late");
                EXPECT_EQ(fixture.a->all<Pinboard>("Pinboard").size(), 1u);
                EXPECT_EQ(fixture.a->all<Application>("Application").size(), 1u);
            } },
        WaitingRow { "ItemDeletedHereWhileOffline",
            [](SyncWaitingReferenceTest& fixture) {
                // Offline: no echo of the deletion comes back to drop them.
                fixture.a->cloud->faults().addFault(
                    fault(CloudFault::Kind::RequestError, CloudOperation::ModifyRecords, CloudErrorCode::NetworkFailure));
                fixture.a->view().deleteObject(*fixture.waiting());
                fixture.a->save();
                // The count is 0 although the upload failed, so deleting the item here is enough
                // to drop its waits.
                EXPECT_EQ(fixture.a->waitingCount(), 0u);
            },
            true,
            [](SyncWaitingReferenceTest& fixture) {
                EXPECT_EQ(fixture.waiting(), nullptr);
                // The pinboard still arrives in its own right; just the link to the deleted item
                // is gone.
                EXPECT_EQ(fixture.a->all<Pinboard>("Pinboard").size(), 1u);
            } },
        WaitingRow { "ItemDeletionRecord",
            [](SyncWaitingReferenceTest& fixture) {
                fixture.removeOnTheServer({ fixture.item.recordID().name });
                EXPECT_TRUE(fixture.a->sync());
                EXPECT_EQ(fixture.waiting(), nullptr);
                EXPECT_EQ(fixture.a->waitingCount(), 0u);
            },
            true, [](SyncWaitingReferenceTest& fixture) { EXPECT_EQ(fixture.waiting(), nullptr); } },
        WaitingRow { "TargetDeletionRecordsInstead",
            [](SyncWaitingReferenceTest& fixture) {
                fixture.send({ boardRecord("board-late"), applicationRecord() });
                // The targets are made and removed before a syncs again, so a never receives them.
                // Their deletions have to end the waits.
                fixture.removeOnTheServer({ "board-late", "org.example.late" });
            },
            false,
            [](SyncWaitingReferenceTest& fixture) {
                ASSERT_NE(fixture.waiting(), nullptr);
                EXPECT_TRUE(fixture.waiting()->objects("lists").empty());
                EXPECT_EQ(fixture.waiting()->sourceApplication(), nullptr);
                EXPECT_TRUE(fixture.a->all<Pinboard>("Pinboard").empty());
                EXPECT_TRUE(fixture.a->all<Application>("Application").empty());
            } },
        WaitingRow { "AWholeRefetchWithoutThem",
            [](SyncWaitingReferenceTest& fixture) {
                // Every record on the server came, and they were not among them.
                fixture.a->cloud->faults().addFault(fault(CloudFault::Kind::RequestError, CloudOperation::FetchZoneChanges,
                    CloudErrorCode::ChangeTokenExpired));
                // The run succeeds although its fetch was answered with an expired token, because
                // it starts over from the beginning. A full pass without the targets proves that
                // they are not on the server.
                EXPECT_TRUE(fixture.a->sync());
                EXPECT_EQ(fixture.a->waitingCount(), 0u);
            },
            false,
            [](SyncWaitingReferenceTest& fixture) {
                ASSERT_NE(fixture.waiting(), nullptr);
                EXPECT_TRUE(fixture.waiting()->objects("lists").empty());
            } },
        WaitingRow { "ZoneDeleted",
            [](SyncWaitingReferenceTest& fixture) {
                ASSERT_TRUE(fixture.server->deleteZone(fixture.server->containerAccount(), "Main"));
                EXPECT_TRUE(fixture.a->sync());
                EXPECT_EQ(fixture.a->waitingCount(), 0u) << "cleared with the links";
            },
            true,
            [](SyncWaitingReferenceTest& fixture) {
                // The server kept nothing of the item but what this side sent again.
                ASSERT_NE(fixture.waiting(), nullptr);
                // The waits went with the zone, so a pinboard that comes later is stored but the
                // item does not join it.
                EXPECT_TRUE(fixture.waiting()->objects("lists").empty());
                EXPECT_EQ(fixture.a->all<Pinboard>("Pinboard").size(), 1u);
            } },
        WaitingRow { "ListsChangedAgainBeforeTheyCame",
            [](SyncWaitingReferenceTest& fixture) {
                Platform::CloudRecord moved = fixture.item;
                moved.set("lists", references({ "board-other" }));
                fixture.send({ moved });
                EXPECT_TRUE(fixture.a->sync());
                // Still two: board-other has taken the place of board-late, and the application is
                // waited for as before.
                EXPECT_EQ(fixture.a->waitingCount(), 2u) << "the new field replaced what the item waited for";
                // board-late follows from the test itself. Both pinboards then exist, and the item
                // must join only the one its latest record names.
                fixture.send({ boardRecord("board-other") });
            },
            true,
            [](SyncWaitingReferenceTest& fixture) {
                ASSERT_NE(fixture.waiting(), nullptr);
                EXPECT_EQ(Machine::listsOf(fixture.waiting()), QStringList { "board-other" });
                EXPECT_EQ(fixture.a->all<Pinboard>("Pinboard").size(), 2u);
            } },
        WaitingRow { "SwitchedOffAndOn",
            [](SyncWaitingReferenceTest& fixture) {
                fixture.a->manager->setEnabled(false);
                ASSERT_TRUE(Platform::runMainLoopUntil([&] { return fixture.a->manager->isIdle(); }));
                EXPECT_EQ(fixture.a->waitingCount(), 0u) << "cleared with the links";
                // Switching on downloads the item's record again with its references, so the
                // cleared waits come back and the targets that follow can be linked.
                fixture.a->manager->setEnabled(true);
            },
            true,
            [](SyncWaitingReferenceTest& fixture) {
                ASSERT_EQ(fixture.a->all<TextSnippet>("TextSnippet").size(), 1u);
                EXPECT_EQ(Machine::listsOf(fixture.waiting()), QStringList { "board-late" });
                ASSERT_NE(fixture.waiting()->sourceApplication(), nullptr);
                EXPECT_EQ(fixture.a->all<Pinboard>("Pinboard").size(), 1u);
                EXPECT_EQ(fixture.a->all<Application>("Application").size(), 1u);
            } },
        WaitingRow { "PinnedHereWhileWaiting",
            [](SyncWaitingReferenceTest& fixture) {
                Pinboard* local = fixture.a->board("board-local");
                fixture.waiting()->addToList(*local);
                fixture.a->save();
                auto sent = fixture.itemOnTheServer();
                ASSERT_TRUE(sent);
                // board-late has no object in a's store. An upload built from the linked lists
                // alone would drop it from the server's record, so the names still waited for have
                // to be added.
                EXPECT_EQ(namesIn(*sent, "lists"), QStringList({ "board-late", "board-local" }))
                    << "the upload keeps the list it waits for";
            },
            true,
            [](SyncWaitingReferenceTest& fixture) {
                ASSERT_NE(fixture.waiting(), nullptr);
                EXPECT_EQ(Machine::listsOf(fixture.waiting()), QStringList({ "board-late", "board-local" }));
            } },
        WaitingRow { "SentWholeAfterItsDeletionElsewhere",
            [](SyncWaitingReferenceTest& fixture) {
                // a has not heard of this deletion when it saves the new title. Its change meets a
                // record that no longer exists, so the whole item has to be sent again.
                fixture.removeOnTheServer({ fixture.item.recordID().name });
                fixture.waiting()->setTitle(QString("kept"));
                fixture.a->save();
                auto sent = fixture.itemOnTheServer();
                ASSERT_TRUE(sent);
                // Neither target exists in a's store, so both names can come only from the waits
                // that a kept.
                EXPECT_EQ(namesIn(*sent, "lists"), QStringList { "board-late" });
                EXPECT_EQ(namesIn(*sent, "sourceApplication"), QStringList { "org.example.late" });
            },
            true,
            [](SyncWaitingReferenceTest& fixture) {
                ASSERT_NE(fixture.waiting(), nullptr);
                EXPECT_EQ(fixture.waiting()->title(), QString("kept"));
                EXPECT_EQ(Machine::listsOf(fixture.waiting()), QStringList { "board-late" });
                ASSERT_NE(fixture.waiting()->sourceApplication(), nullptr);
            } } }),
    rowOnServerName<WaitingRow>);

TEST_P(SyncTwoMachinesTest, APartialFailureOfOnlyBatchErrorsIsReportedAsUnknown)
{
    Machine a(*server);
    EXPECT_TRUE(a.sync());
    TextSnippet* item = a.copy("never accepted");
    CloudFault failing = fault(CloudFault::Kind::ItemError, CloudOperation::ModifyRecords, CloudErrorCode::BatchRequestFailed);
    failing.recordName = Sync::itemRecordName("TextSnippet", Machine::contentOf(item));
    // Far more failures than the run will need, so no retry gets the item through and the error is
    // what remains.
    failing.times = 100;
    a.cloud->faults().addFault(failing);
    std::vector<std::string> texts;
    auto observation = Platform::NotificationCenter::defaultCenter().observe(
        SyncManager::kDidChangeStatusNotification, a.manager.get(), [&](const Platform::Notification&) {
            // Status changes are to be announced on the main thread, whichever thread the run
            // itself uses.
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            texts.push_back(a.manager->status().localizedDescription(Platform::toTimestamp(std::chrono::system_clock::now()))
                                .value_or("")
                                .toStdString());
        });
    a.save();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Syncing...");
    EXPECT_TRUE(QString::fromStdString(texts.back()).startsWith("Error: "));
    // A batch error on a record says only that another record in the batch failed. Here no record
    // has an error of its own, so there is no cause to name.
    EXPECT_TRUE(QString::fromStdString(texts.back()).endsWith(": unknown partial error")) << texts.back();
}

TEST_P(SyncTwoMachinesTest, AvailabilityFollowsTheAccount)
{
    auto cloud = std::make_shared<Platform::FaultInjectingCloudContainer>(server->container());
    struct Row {
        std::optional<Platform::CloudAccountStatus> status;
        bool available;
    };
    // Without a forced status the server's own answer counts, and sync is available. NoAccount
    // must turn the answer to false.
    for (const Row& row : { Row { std::nullopt, true }, Row { Platform::CloudAccountStatus::NoAccount, false } }) {
        cloud->setAccountStatus(row.status);
        // Optional, so that "not answered yet" differs from the answer false.
        std::optional<bool> answer;
        SyncManagerImpl::checkCloudKitAvailability(cloud, [&](bool available, std::optional<Platform::Error>) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            answer = available;
        });
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, row.available);
    }
    // No identity at all: answered at once, before the main loop turns.
    std::optional<bool> answer;
    SyncManagerImpl::checkCloudKitAvailability(nullptr, [&](bool available, std::optional<Platform::Error> error) {
        answer = available;
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(isCloudKitUnavailableError(*error));
    });
    // The main loop has not turned since the call, so the callback must have run before
    // checkCloudKitAvailability returned.
    EXPECT_EQ(answer, false);
}

TEST_P(SyncTwoMachinesTest, ARunCancelledMidDownloadPutsItsStatusBackAndTheNextOneFinishes)
{
    Machine a(*server);
    Machine b(*server);
    for (int index = 0; index < 6; ++index)
        a.copy(QString("batch %1").arg(index));
    a.save();
    // Gives b a finished run first, so the status saved below is Synced and there is something to
    // go back to.
    EXPECT_TRUE(b.sync());
    a.copy("late");
    a.save();
    const SyncManager::Status before = b.manager->status();
    CloudFault slow = fault(CloudFault::Kind::Delay, CloudOperation::FetchZoneChanges);
    // Long enough to hold the first run in its download until the second request arrives.
    slow.delay = std::chrono::seconds(20);
    b.cloud->faults().addFault(slow);
    std::optional<Platform::Status> first;
    b.manager->sync([&](Platform::Status status) { first = status; });
    // The second request must find the first run under way; sent earlier, it would have nothing to
    // cancel.
    ASSERT_TRUE(Platform::runMainLoopUntil(
        [&] { return std::holds_alternative<SyncManager::Status::InProgress>(b.manager->status().state); }));
    // A newer request cancels the waiting download.
    std::optional<Platform::Status> second;
    b.manager->sync([&](Platform::Status status) { second = status; });
    ASSERT_TRUE(Platform::runMainLoopUntil([&] { return first.has_value() && second.has_value(); }));
    // A run that gives way to a newer request reports success to its caller, not an error.
    EXPECT_TRUE(*first);
    EXPECT_TRUE(*second);
    EXPECT_TRUE(std::holds_alternative<SyncManager::Status::Synced>(b.manager->status().state));
    EXPECT_TRUE(std::holds_alternative<SyncManager::Status::Synced>(before.state));
    EXPECT_EQ(a.dump(), b.dump());
}

TEST_P(SyncTwoMachinesTest, AfterARefetchForAnExpiredTokenWhatTheServerLostGoesUpAgain)
{
    Machine a(*server);
    a.copy("one");
    a.copy("two");
    a.save();
    EXPECT_TRUE(a.sync());
    // The zone is reset behind a's back: made anew by another device.
    const QString account = server->containerAccount();
    ASSERT_TRUE(server->deleteZone(account, "Main"));
    // The zone exists again but is empty, so a meets no missing zone. The expired token armed next
    // makes it fetch everything and find that its two items are gone from the server.
    ASSERT_FALSE(server->database(account, "other-device")->modifyZones({ "Main" }, {}, {}).error);
    a.cloud->faults().addFault(fault(CloudFault::Kind::RequestError, CloudOperation::FetchZoneChanges,
        CloudErrorCode::ChangeTokenExpired));
    EXPECT_TRUE(a.sync());
    EXPECT_TRUE(a.sync());
    // b starts with an empty store, so the two items it ends with must have come from the server.
    Machine b(*server);
    EXPECT_TRUE(b.sync());
    EXPECT_EQ(a.dump(), b.dump());
    EXPECT_EQ(b.all<TextSnippet>("TextSnippet").size(), 2u);
}

TEST_P(SyncTwoMachinesTest, SavesInQuickSuccessionAllGoUp)
{
    Machine a(*server);
    Machine b(*server);
    EXPECT_TRUE(a.sync());
    for (int index = 0; index < 4; ++index) {
        a.copy(QString("quick %1").arg(index));
        // Saves the context directly, because a.save() would wait for the run to end and no save
        // would then fall into a run still going on.
        ASSERT_TRUE(a.view().save());
        Platform::drainMainQueue();
    }
    ASSERT_TRUE(Platform::runMainLoopUntil([&] { return a.manager->isIdle(); }));
    // b runs once after a has gone idle, so all four items have to be on the server by then.
    EXPECT_TRUE(b.sync());
    EXPECT_EQ(b.all<TextSnippet>("TextSnippet").size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Servers, SyncTwoMachinesTest, testing::ValuesIn(Platform::CloudTesting::kBackends),
    Platform::CloudTesting::backendName);

TEST(SyncStatusText, NamesEachState)
{
    using Status = SyncManager::Status;
    const auto now = Platform::toTimestamp(std::chrono::system_clock::now());
    // Synced without a date means that no run has finished yet.
    EXPECT_EQ(Status { Status::Synced {} }.localizedDescription(now), QString("Synced never"));
    EXPECT_EQ(Status { Status::InProgress {} }.localizedDescription(now), QString("Syncing..."));
    // The age is measured against the time passed in and not the clock, so the text cannot shift
    // while the test runs.
    EXPECT_EQ(Status { Status::Synced { now - std::chrono::minutes(5) } }.localizedDescription(now),
        QString("Synced 5 minutes ago"));
    const Status failed { Status::Failed { Platform::Error { CloudErrorCode::NetworkFailure, "Network failure" } } };
    EXPECT_EQ(failed.localizedDescription(now), QString("Error: Network failure"));
    EXPECT_FALSE(Status { Status::Disabled {} }.localizedDescription(now).has_value());
}

TEST(SyncStatusText, AServerOfAnotherSchemaSaysWhoBringsThemTogether)
{
    using Status = SyncManager::Status;
    const auto now = Platform::toTimestamp(std::chrono::system_clock::now());
    // For this code the error's own message, with its schema numbers, must not be shown. A fixed
    // text covers an older and a newer server alike, whereas other errors keep their message.
    const Status failed { Status::Failed { Platform::Error { CloudErrorCode::IncompatibleVersion,
        "The server and this client speak different versions. (the server speaks schema 1, this client schema 2)" } } };
    EXPECT_EQ(failed.localizedDescription(now),
        QString("Error: Tolvan and its sync server are at different versions. An older server is brought up to date by "
                "its administrator with postgres-upgrade-1-to-2.sql (see the README); a newer one needs a newer "
                "Tolvan."));
}

} // namespace
} // namespace TolvanCore

namespace TolvanCore {
namespace {

// Random edits on both sides, random runs under random faults, then runs
// without faults until both are quiet: both must hold the same synced state,
// and every item neither side deleted must be on both. More seeds through
// TOLVAN_SYNC_RANDOM_SEEDS.
struct SeedRow {
    std::string name;
    unsigned seed;
    friend void PrintTo(const SeedRow& row, std::ostream* out) { *out << row.name; }
};

class SyncRandomTest : public SyncServerTest<std::tuple<Backend, SeedRow>> { };

TEST_P(SyncRandomTest, BothSidesConverge)
{
    // All choices come from this one generator, so a seed repeats its sequence of draws. Adding or
    // removing a draw anywhere changes the rest of the test for that seed.
    std::mt19937 random(row().seed);
    server->setFetchBatchSize(4);
    Machine a(*server, 3);
    Machine b(*server, 3);
    Machine* sides[] = { &a, &b };
    // What the test expects, kept by text: `copied` holds what either side ever copied, `deleted`
    // what was deleted since its last new copy.
    std::set<QString> deleted;
    std::set<QString> copied;
    const std::vector<Platform::CloudErrorCode> codes { CloudErrorCode::NetworkFailure, CloudErrorCode::LimitExceeded,
        CloudErrorCode::RequestRateLimited, CloudErrorCode::ServiceUnavailable };
    for (int step = 0; step < 40; ++step) {
        Machine& side = *sides[random() % 2];
        // Twelve texts and three pinboards are few enough for both sides to keep touching the same
        // objects.
        const QString text = QString("text %1").arg(random() % 12);
        switch (random() % 6) {
        case 0:
        case 1:
            // A text known from before but not on this side was deleted here or has not arrived
            // yet. It is copied again only half the time: a draw of 0 stops here and a draw of 1
            // goes on. A text never copied has empty content and goes on without a draw.
            if (!side.find(copiedContents()[text]) && !copiedContents()[text].isEmpty()
                && !std::uniform_int_distribution<int>(0, 1)(random))
                break;
            // If this side already holds the item, the step does nothing and the two sets stay as
            // they are.
            if (!side.find(copiedContents()[text])) {
                side.copy(text);
                copied.insert(text);
                deleted.erase(text);
            }
            break;
        case 2:
            if (TextSnippet* item = side.find(copiedContents()[text]))
                item->setTitle(QString("title %1").arg(random() % 100));
            break;
        case 3:
            if (TextSnippet* item = side.find(copiedContents()[text])) {
                side.view().deleteObject(*item);
                // The other side may edit the item before it hears of this, and the item may then
                // come back. Texts in this set are therefore left out of the final check.
                deleted.insert(text);
            }
            break;
        case 4:
            if (TextSnippet* item = side.find(copiedContents()[text]))
                item->addToList(*side.board(QString("board-%1").arg(random() % 3)));
            break;
        case 5: {
            // Both sides may use the same identifier before they meet, so this also covers
            // pinboards made twice and renamed on both sides.
            Pinboard* board = side.board(QString("board-%1").arg(random() % 3));
            board->setName(QString("name %1").arg(random() % 100));
            break;
        }
        }
        // About one step in four arms a fault. It stays until this side makes a request of that
        // kind, so several can pile up.
        if (random() % 4 == 0) {
            const auto operation = random() % 2 ? CloudOperation::ModifyRecords : CloudOperation::FetchZoneChanges;
            side.cloud->faults().addFault(fault(CloudFault::Kind::RequestError, operation, codes[random() % codes.size()]));
        }
        side.save();
        // The outcome is ignored here, since a fault still armed may make this run fail.
        if (random() % 3 == 0)
            (void)sides[random() % 2]->sync();
    }
    // Faults left unused are spent before the quiet runs.
    for (Machine* side : sides)
        for (int spare = 0; spare < 8; ++spare)
            (void)side->sync();
    // Taking turns lets a change that one side uploads reach the other, and anything sent in
    // answer come back. Every run must now succeed.
    for (int round = 0; round < 4; ++round) {
        EXPECT_TRUE(a.sync());
        EXPECT_TRUE(b.sync());
    }
    EXPECT_EQ(a.dump(), b.dump());
    EXPECT_EQ(a.waitingCount(), 0u);
    EXPECT_EQ(b.waitingCount(), 0u);
    // Equal dumps alone would also pass if both sides had lost the same item. Looking in a is
    // enough, as b was just found equal.
    for (const QString& text : copied) {
        if (!deleted.contains(text)) {
            EXPECT_NE(a.find(copiedContents()[text]), nullptr) << text.toStdString();
        }
    }
}

std::vector<SeedRow> randomSeeds()
{
    std::vector<unsigned> seeds { 1, 2, 3, 4, 5 };
    // Gives 0 when the variable is unset or not a number, which leaves the five fixed seeds.
    const int extra = qEnvironmentVariableIntValue("TOLVAN_SYNC_RANDOM_SEEDS");
    for (int index = 0; index < extra; ++index)
        seeds.push_back(unsigned(100 + index));
    // Extra seeds count up from 100, so a value of 3 adds 100, 101 and 102. They do not meet the
    // fixed seeds 1 to 5, which keeps the test names unique, as GoogleTest requires.
    std::vector<SeedRow> rows;
    for (unsigned seed : seeds)
        rows.push_back({ "Seed" + std::to_string(seed), seed });
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyncRandomTest, rowsOnEveryServer(randomSeeds()), rowOnServerName<SeedRow>);

} // namespace
} // namespace TolvanCore
