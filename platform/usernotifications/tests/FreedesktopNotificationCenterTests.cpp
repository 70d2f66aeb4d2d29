/*
 * Tests the notification centre over a real D-Bus connection, against a recording server on a
 * private bus. A request goes from the test into the centre, waits there for its trigger under a
 * hand-driven clock, and arrives at the server as a Notify call; signals sent back come out as
 * delegate responses or as changes to the delivered list. Time, the main queue and the bus each
 * have to be moved on by the test, so a check that something did not happen comes after a step
 * that would have let it happen. Restarts are played by building a second centre on the same store
 * file.
 */
#include <cerrno>
#include <Platform/FreedesktopNotificationCenter.h>

#include "BusRoundTrip.h"
#include "FakeClock.h"
#include "MainLoop.h"
#include "ManualScheduler.h"
#include "FakeNotificationServer.h"
#include "PrivateSessionBus.h"

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

namespace Platform {
namespace {

// Records what the centre hands its delegate.
class RecordingDelegate final : public UserNotificationCenterDelegate {
public:
    bool respondsTo(Operation operation) const override { return operation != Operation::openSettings; }
    // Answers within the call, so the centre has its decision before this returns; a test sets
    // presentAnswer before the notification falls due.
    void willPresent(UserNotificationCenter&, const DeliveredNotification& notification,
        std::function<void(std::uint64_t)> completion) override
    {
        presented.push_back(notification.request.identifier);
        completion(presentAnswer);
    }
    void didReceive(UserNotificationCenter&, const NotificationResponse& response,
        std::function<void()> completion) override
    {
        // Both identifiers go into one string, such as "A:reply", so a test can compare content
        // and order in one step.
        responses.push_back(response.notification.request.identifier + ":" + response.actionIdentifier);
        completion();
    }

    std::uint64_t presentAnswer { NotificationPresentationOption::banner };
    std::vector<std::string> presented;
    std::vector<std::string> responses;
};

class FreedesktopNotificationCenterTest : public testing::Test {
protected:
    // One bus serves all tests of a suite, as starting it takes a child process. The derived
    // parameterised suite runs these two functions again and gets a bus of its own, which is why
    // the pointer is cleared after the delete.
    static void SetUpTestSuite() { s_bus = new Testing::PrivateSessionBus(); }
    static void TearDownTestSuite()
    {
        delete s_bus;
        s_bus = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_bus->isRunning()) << "dbus-daemon did not start";
        static int run = 0;
        // Qt keeps connections by name in the process, so each run takes fresh names and cannot be
        // handed the connection of an earlier test.
        const QString suffix = QString::number(++run);
        m_centreConnection = s_bus->connect("centre" + suffix);
        m_serverConnection = s_bus->connect("server" + suffix);
        ASSERT_TRUE(m_centreConnection.isConnected());
        storePath = m_folder.path() + "/data/Tolvan/Notifications.json";
    }

    void TearDown() override
    {
        // The centre goes first, while the connections still stand, and the drain then runs what
        // it left on the main queue before the bus names and connections are gone.
        centre.reset();
        drainMainQueue();
        m_serverConnection.unregisterService(FreedesktopNotificationCenter::kServiceName);
        QDBusConnection::disconnectFromBus(m_centreConnection.name());
        QDBusConnection::disconnectFromBus(m_serverConnection.name());
    }

    void startServer()
    {
        // The object is exported before the name is taken, so whoever sees the name get an owner
        // can call the object at once.
        ASSERT_TRUE(m_serverConnection.registerObject("/org/freedesktop/Notifications", &server,
            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_serverConnection.registerService(FreedesktopNotificationCenter::kServiceName));
    }

    void makeCentre()
    {
        // The old centre is destroyed before the new one is built, so two never use the same
        // connection and store file at once. Calling this again therefore plays a restart of the
        // application, with the clock, the scheduler and the server carried over.
        centre.reset();
        FreedesktopNotificationCenter::Options options;
        options.connection = m_centreConnection;
        options.storePath = storePath;
        options.scheduler = &scheduler;
        options.clock = &clock;
        // Read through the fixture each time it is asked, so a test can change isActive after the
        // centre exists.
        options.isApplicationActive = [this] { return isActive; };
        centre = std::make_unique<FreedesktopNotificationCenter>(std::move(options));
        centre->setDelegate(delegate);
        drainMainQueue();
    }

    // Builds equal requests from equal arguments, which the restart test relies on when it
    // compares a stored request with a new one. The body holds characters that mean something in
    // markup, for the escaping case.
    static NotificationRequest request(std::string id, double interval = 5)
    {
        NotificationRequest made { std::move(id), {}, TimeIntervalTrigger { interval, false } };
        made.content.title = "Tea";
        made.content.subtitle = "Green";
        made.content.body = "Steep <3> & wait";
        made.content.sound = NotificationSound::defaultSound;
        return made;
    }

    Status add(NotificationRequest made)
    {
        // Starts empty, so that an answer still missing after the wait can be told from a success
        // and becomes a timeout error.
        std::optional<Status> status;
        centre->add(std::move(made), [&](Status answer) { status = answer; });
        runMainLoopUntil([&] { return status.has_value(); });
        return status.value_or(Status(posixError(ETIMEDOUT, "no answer")));
    }

    // Turns one of the centre's asynchronous getters, given as a member pointer, into a plain call
    // that runs the main loop until the answer is there. Without an answer it returns a default
    // value, so an empty list can also mean that none came.
    template<typename T, typename Ask>
    T ask(Ask asking)
    {
        std::optional<T> answer;
        (centre.get()->*asking)([&](T value) { answer = std::move(value); });
        runMainLoopUntil([&] { return answer.has_value(); });
        return answer.value_or(T {});
    }
    std::vector<NotificationRequest> pending() { return ask<std::vector<NotificationRequest>>(&UserNotificationCenter::pendingRequests); }
    std::vector<DeliveredNotification> delivered()
    {
        return ask<std::vector<DeliveredNotification>>(&UserNotificationCenter::deliveredNotifications);
    }

    void advance(double seconds)
    {
        // The scheduler runs first, and the drain then carries out what was posted to the main
        // queue meanwhile, so the effects on this side are complete on return. Calls to the server
        // may still be on the bus.
        scheduler.advance(Duration(seconds));
        drainMainQueue();
    }
    // Accepts more than the asked count, so a test that cares about extra notifications checks the
    // size itself.
    bool waitForShown(std::size_t count) { return runMainLoopUntil([&] { return server.shown.size() >= count; }); }
    // Every call or signal between the centre and the server that was under
    // way has arrived and been handled, up to three exchanges deep (the
    // capabilities asked, their answer, the Notify it lets go, its answer).
    void settleBus()
    {
        for (int exchange = 0; exchange < 3; ++exchange) {
            drainMainQueue();
            // The first ping pushes the centre's messages through to the server, the second brings
            // the server's messages back; the drains between them run the handlers on the main
            // thread, which may send the next message.
            ASSERT_TRUE(Testing::roundTrip(m_centreConnection, m_serverConnection.baseService()));
            drainMainQueue();
            ASSERT_TRUE(Testing::roundTrip(m_serverConnection, m_centreConnection.baseService()));
        }
        drainMainQueue();
    }

    // The sending connection is a parameter because the centre is expected to tell the server's
    // signals from those of another sender.
    void emitSignal(const QDBusConnection& connection, const char* name, QVariantList arguments)
    {
        auto message = QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications", name);
        message.setArguments(arguments);
        connection.send(message);
    }

    static Testing::PrivateSessionBus* s_bus;
    // A new folder for each test, so each begins without a store file.
    QTemporaryDir m_folder;
    // QDBusConnection has no default constructor; these are unconnected placeholders until SetUp
    // assigns them.
    QDBusConnection m_centreConnection { QString() };
    QDBusConnection m_serverConnection { QString() };
    QString storePath;
    FakeClock clock;
    // Built on the clock, so it has to be declared after it.
    ManualScheduler scheduler { clock };
    Testing::FakeNotificationServer server;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    bool isActive { false };
    // Declared last and so destroyed first: the centre holds pointers to the scheduler and the
    // clock above.
    std::unique_ptr<FreedesktopNotificationCenter> centre;
};

Testing::PrivateSessionBus* FreedesktopNotificationCenterTest::s_bus = nullptr;

TEST_F(FreedesktopNotificationCenterTest, ANotificationIsPendingUntilItsTimeThenShownAndDelivered)
{
    startServer();
    makeCentre();
    centre->setNotificationCategories({ { "chat", { { "reply", "Reply", 4 } }, {}, 0 } });
    auto made = request("A");
    made.content.categoryIdentifier = "chat";
    ASSERT_TRUE(add(made));
    ASSERT_EQ(pending().size(), 1u);
    // The trigger is 5 seconds: at 4.9 nothing may have left, and the settled bus shows that no
    // call is merely late. The next 0.1 makes it due.
    advance(4.9);
    settleBus();
    EXPECT_TRUE(server.shown.empty());
    advance(0.1);
    ASSERT_TRUE(waitForShown(1));
    const auto& shown = server.shown[0];
    EXPECT_EQ(shown.appName, "Tolvan");
    EXPECT_EQ(shown.replacesId, 0u);
    EXPECT_EQ(shown.icon, "tolvan");
    EXPECT_EQ(shown.summary, "Tea");
    EXPECT_EQ(shown.body, "Green\nSteep <3> & wait"); // no body-markup: left as it is
    // The list runs in pairs of identifier and label: the default action comes first, then those
    // of the category set above.
    EXPECT_EQ(shown.actions, (QStringList { "default", "Open", "reply", "Reply" }));
    EXPECT_EQ(shown.hints.value("desktop-entry").toString(), "tolvan");
    EXPECT_EQ(shown.hints.value("urgency").value<uchar>(), 1);
    EXPECT_EQ(shown.hints.value("sound-name").toString(), "message-new-instant");
    EXPECT_EQ(shown.timeout, -1);
    // Showing moves the entry from one list to the other, so it is never in both.
    EXPECT_TRUE(pending().empty());
    ASSERT_EQ(delivered().size(), 1u);
    EXPECT_EQ(delivered()[0].request.identifier, "A");
}

TEST_F(FreedesktopNotificationCenterTest, AWallClockJumpIsNoticedWithinAMinute)
{
    startServer();
    makeCentre();
    ASSERT_TRUE(add(request("hourly", 3600)));
    // The machine sleeps through the hour: the clock jumps, no timer fires.
    clock.advance(Duration(3600));
    settleBus();
    EXPECT_TRUE(server.shown.empty());
    // Now the scheduler runs for one minute, far short of the timer's hour; a show within it
    // proves that the centre looks at the clock again.
    advance(60);
    ASSERT_TRUE(waitForShown(1));
    EXPECT_TRUE(pending().empty());
}

TEST_F(FreedesktopNotificationCenterTest, ATriggerThatCannotFireIsRefusedAndNothingIsPending)
{
    startServer();
    makeCentre();
    // Three ways to have no fire time: a push trigger, a calendar date that does not exist, and an
    // interval that is not a number.
    auto pushed = request("pushed");
    pushed.trigger = PushTrigger {};
    auto impossible = request("february-30");
    impossible.trigger = CalendarTrigger { { 2027, 2, 30, 9, 0, 0 }, false };
    auto endless = request("endless", std::nan(""));
    for (const auto& made : { pushed, impossible, endless })
        EXPECT_TRUE(add(made).isError()) << made.identifier;
    EXPECT_TRUE(pending().empty());
}

TEST_F(FreedesktopNotificationCenterTest, RemovedBeforeItsTimeNothingShows)
{
    startServer();
    makeCentre();
    ASSERT_TRUE(add(request("A")));
    // Removed after 4 of its 5 seconds; the 2 that follow pass the old fire time, so a timer left
    // behind would show it.
    advance(4);
    centre->removePendingRequests({ "A" });
    advance(2);
    settleBus();
    EXPECT_TRUE(server.shown.empty());
    EXPECT_TRUE(pending().empty());
    EXPECT_TRUE(delivered().empty());
}

// One row: what the server can do and which sound is asked for, then the body and hints that must
// reach the server.
struct HintCase {
    const char* name;
    QStringList capabilities;
    std::optional<NotificationSound> sound;
    QString body;
    uchar urgency;
    QString soundName; // empty: sound suppressed
};

// Only the first row's server offers body markup, so only there do < and & arrive escaped. The
// critical sound raises the urgency from 1 to 2, and no sound leaves the name empty.
const HintCase kHintCases[] = {
    { "markup_escaped", { "body", "body-markup" }, NotificationSound::defaultSound, "Green\nSteep &lt;3&gt; &amp; wait", 1,
        "message-new-instant" },
    { "critical", { "body" }, NotificationSound::defaultCritical, "Green\nSteep <3> & wait", 2, "dialog-warning" },
    { "silent", { "body" }, std::nullopt, "Green\nSteep <3> & wait", 1, "" },
};

class FreedesktopHintsTest : public FreedesktopNotificationCenterTest, public testing::WithParamInterface<HintCase> {};

TEST_P(FreedesktopHintsTest, BodyAndSoundHintsFollowTheServerAndTheContent)
{
    // Set before the centre exists, since it asks the server once and keeps to that answer.
    server.capabilities = GetParam().capabilities;
    startServer();
    makeCentre();
    // An interval of 0 is due at once, so the clock need not move.
    auto made = request("A", 0);
    made.content.sound = GetParam().sound;
    ASSERT_TRUE(add(made));
    drainMainQueue();
    ASSERT_TRUE(waitForShown(1));
    const auto& hints = server.shown[0].hints;
    EXPECT_EQ(server.shown[0].body, GetParam().body);
    EXPECT_EQ(hints.value("urgency").value<uchar>(), GetParam().urgency);
    EXPECT_EQ(hints.value("sound-name").toString(), GetParam().soundName);
    // A hint that was not sent reads as false, so rows with a sound pass whether the hint is false
    // or absent.
    EXPECT_EQ(hints.value("suppress-sound").toBool(), GetParam().soundName.isEmpty());
}

// The row's name becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FreedesktopHintsTest, testing::ValuesIn(kHintCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(FreedesktopNotificationCenterTest, ActionsOfTheServerBecomeResponsesAndOthersAreIgnored)
{
    startServer();
    makeCentre();
    ASSERT_TRUE(add(request("A", 0)));
    drainMainQueue();
    ASSERT_TRUE(waitForShown(1));
    settleBus(); // the server's id reaches the centre
    // The first id the fake server gives out.
    const uint id = 101;
    auto intruder = s_bus->connect("intruder");
    emitSignal(intruder, "ActionInvoked", { id, QString("reply") });
    // The intruder's signal has reached the centre's connection once this returns, so the empty
    // list after the drain means ignored, not late.
    ASSERT_TRUE(Testing::roundTrip(intruder, m_centreConnection.baseService()));
    drainMainQueue();
    EXPECT_TRUE(delegate->responses.empty());
    emitSignal(m_serverConnection, "ActionInvoked", { id, QString("reply") });
    emitSignal(m_serverConnection, "ActionInvoked", { id, QString("default") });
    // The same id is used twice: the first action must not end the centre's link between the id
    // and the request.
    runMainLoopUntil([&] { return delegate->responses.size() >= 2; });
    EXPECT_EQ(delegate->responses, (std::vector<std::string> { "A:reply", "A:" + kDefaultActionIdentifier }));
    QDBusConnection::disconnectFromBus("intruder");
}

TEST_F(FreedesktopNotificationCenterTest, ExpiredStaysDeliveredDismissedOrRemovedDoesNot)
{
    startServer();
    makeCentre();
    ASSERT_TRUE(add(request("A", 0)));
    ASSERT_TRUE(add(request("B", 0)));
    drainMainQueue();
    ASSERT_TRUE(waitForShown(2));
    settleBus();
    EXPECT_EQ(server.capabilityCalls, 1); // once per owner of the name
    // The second argument is the reason. With 1, expired, both entries stay listed, and the id
    // stays known, as the next signal with the same id shows.
    emitSignal(m_serverConnection, "NotificationClosed", { 101u, 1u });
    settleBus();
    EXPECT_EQ(delivered().size(), 2u);
    // With 2, dismissed by the user, the entry for 101 goes and only B, shown as 102, is left.
    emitSignal(m_serverConnection, "NotificationClosed", { 101u, 2u });
    runMainLoopUntil([&] { return delivered().size() == 1; });
    ASSERT_EQ(delivered().size(), 1u);
    EXPECT_EQ(delivered()[0].request.identifier, "B");
    centre->removeDeliveredNotifications({ "B" });
    runMainLoopUntil([&] { return !server.closed.empty(); });
    // Only 102 is closed on the server: A was already gone there, so the centre has nothing to ask
    // for it.
    EXPECT_EQ(server.closed, (std::vector<uint> { 102u }));
    EXPECT_TRUE(delivered().empty());
}

TEST_F(FreedesktopNotificationCenterTest, WithoutAServerNothingIsAuthorized)
{
    makeCentre();
    EXPECT_EQ(ask<NotificationSettings>(&UserNotificationCenter::notificationSettings).authorizationStatus,
        static_cast<int>(NotificationAuthorizationStatus::notDetermined));
    std::optional<Result<bool>> granted;
    centre->requestAuthorization(7, [&](Result<bool> answer) { granted = answer; });
    runMainLoopUntil([&] { return granted.has_value(); });
    ASSERT_TRUE(granted && granted->hasValue());
    // The refusal arrives as a value of false, not as an error.
    EXPECT_FALSE(granted->value());
    // Flushing first makes the missing file mean that nothing was saved, not that a write is still
    // queued.
    centre->flushStore();
    EXPECT_FALSE(QFile::exists(storePath));

    startServer();
    // The server's arrival is noticed in its own time, so the status is asked again until it
    // changes; the earlier refusal must not be final.
    runMainLoopUntil([&] {
        return ask<NotificationSettings>(&UserNotificationCenter::notificationSettings).authorizationStatus
            == static_cast<int>(NotificationAuthorizationStatus::authorized);
    });
    EXPECT_EQ(ask<NotificationSettings>(&UserNotificationCenter::notificationSettings).authorizationStatus,
        static_cast<int>(NotificationAuthorizationStatus::authorized));
}

TEST_F(FreedesktopNotificationCenterTest, TheDelegateDecidesOnlyWhileTolvanIsActive)
{
    startServer();
    makeCentre();
    ASSERT_TRUE(add(request("background", 0)));
    drainMainQueue();
    ASSERT_TRUE(waitForShown(1));
    // While the application is inactive the notification is shown without asking the delegate.
    EXPECT_TRUE(delegate->presented.empty());

    isActive = true;
    // An answer without options: the delegate is asked, but the notification is neither shown nor
    // listed, so both counts stay at 1.
    delegate->presentAnswer = 0;
    ASSERT_TRUE(add(request("hidden", 0)));
    drainMainQueue();
    settleBus();
    EXPECT_EQ(delegate->presented, (std::vector<std::string> { "hidden" }));
    EXPECT_EQ(server.shown.size(), 1u);
    EXPECT_EQ(delivered().size(), 1u);

    // List without a sound option: it still goes to the server, with the sound suppressed, and
    // counts as delivered.
    delegate->presentAnswer = NotificationPresentationOption::list;
    ASSERT_TRUE(add(request("listed", 0)));
    drainMainQueue();
    ASSERT_TRUE(waitForShown(2));
    EXPECT_TRUE(server.shown[1].hints.value("suppress-sound").toBool());
    EXPECT_EQ(delivered().size(), 2u);
}

TEST_F(FreedesktopNotificationCenterTest, TheStoreIsPrivateAndPendingSurvivesARestart)
{
    startServer();
    makeCentre();
    ASSERT_TRUE(add(request("later", 3600)));
    // Writes happen on a queue of the store's own, so the file can be looked at only after the
    // flush.
    centre->flushStore();
    struct stat file {};
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(storePath).constData(), &file), 0);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(storePath).absolutePath()).constData(), &folder), 0);
    // The mask leaves just the permission bits, without the file type that st_mode also carries.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    makeCentre();
    const auto listed = pending();
    ASSERT_EQ(listed.size(), 1u);
    // Compares the whole request, so a field lost on the way through the file fails here.
    EXPECT_EQ(listed[0], request("later", 3600));
}

TEST_F(FreedesktopNotificationCenterTest, AnOverdueNotificationShowsOnceAcrossTwoRestarts)
{
    startServer();
    makeCentre();
    ASSERT_TRUE(add(request("early", 5)));
    // Added second but due first, at 3 seconds against 5, so the order of adding and the order of
    // firing differ.
    ASSERT_TRUE(add(request("earliest", 3)));
    centre.reset();
    // Both fire times pass while no centre exists, so the next one finds them overdue when it
    // loads the store.
    clock.advance(Duration(60));
    makeCentre();
    ASSERT_TRUE(waitForShown(2));
    EXPECT_EQ(server.shown[0].summary, "Tea");
    centre->flushStore();
    centre.reset();
    // The second restart would show them again if the first had left them pending in the file.
    makeCentre();
    settleBus();
    EXPECT_EQ(server.shown.size(), 2u);
    EXPECT_TRUE(pending().empty());
    // Entries of an earlier run stay listed until removed.
    const auto listed = delivered();
    ASSERT_EQ(listed.size(), 2u);
    // Listed by fire time, not in the order they were added; identifiers are compared because both
    // share one title.
    EXPECT_EQ(listed[0].request.identifier, "earliest");
}

TEST_F(FreedesktopNotificationCenterTest, AnUnreadableStoreIsMovedAside)
{
    // The centre has not run yet, so its folder has to be made here.
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    QFile corrupt(storePath);
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    // JSON that breaks off in the middle, as a cut-off write would leave it.
    corrupt.write("{\"version\":1,\"pending\":[{\"request\":");
    corrupt.close();
    startServer();
    makeCentre();
    EXPECT_TRUE(pending().empty());
    // The name is free again: the damaged file was renamed and no new one written yet.
    EXPECT_FALSE(QFile::exists(storePath));
    const auto aside = QDir(QFileInfo(storePath).absolutePath()).entryList({ "Notifications.json.unreadable-*" });
    EXPECT_EQ(aside.size(), 1);
}

} // namespace
} // namespace Platform
