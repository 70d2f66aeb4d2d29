/*
 * Runs the local notification service against the freedesktop notification centre over a private
 * D-Bus, with a fake server that records what is shown. The first test injects the centre, clock
 * and scheduler and follows one notification from refusal through pending to delivered. The second
 * takes the centre from its real registration, steered by environment variables. D-Bus replies and
 * futures need a turning main loop, so each step runs the loop until its result is there.
 */
#include <TolvanNotifications/DIRegistrations.h>
#include <TolvanNotifications/LocalNotificationService.h>
#include <TolvanNotifications/NotificationError.h>

#include <TolvanDI/DI.h>

#include <Platform/FreedesktopNotificationCenter.h>

#include "FakeClock.h"
#include "FakeNotificationServer.h"
#include "MainLoop.h"
#include "ManualScheduler.h"
#include "PrivateSessionBus.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace TolvanNotifications {
namespace {

using TolvanDI::DI;

// The local service over the desktop centre, on a bus of the test's own.
TEST(DesktopNotificationCenterTest, WithoutAServerSchedulingIsRefusedAndNothingStoredWithOneItShows)
{
    Platform::Testing::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    QTemporaryDir folder;
    const QString storePath = folder.path() + "/Tolvan/Notifications.json";
    Platform::FakeClock clock;
    Platform::ManualScheduler scheduler(clock);
    // The server object exists from the start but is not on the bus until it is registered below,
    // so the first schedule call finds no server.
    Platform::Testing::FakeNotificationServer server;
    auto serverConnection = bus.connect("server");

    Platform::FreedesktopNotificationCenter::Options options;
    // The centre and the server use separate named connections, so calls between them really cross
    // the bus.
    options.connection = bus.connect("centre");
    options.storePath = storePath;
    options.scheduler = &scheduler;
    options.clock = &clock;
    auto center = std::make_shared<Platform::FreedesktopNotificationCenter>(std::move(options));

    DI::withMocks([&] {
        // The mock hands out this one centre, so the service and the test's own flushStore call
        // work on the same object.
        DI::mock(notificationCenter, [&]() -> std::shared_ptr<Platform::UserNotificationCenter> { return center; });
        DI::mock(notificationMainScheduler, [&] { return static_cast<Platform::Scheduler*>(&scheduler); });
        // Has to be resolved inside withMocks, after the mocks are set, to receive them.
        auto service = DI::resolve(localNotificationService);
        const auto notification = LocalNotification::make(
            { .id = "N", .title = "Tea", .body = "Ready", .trigger = LocalNotification::AfterTimeInterval { 5 } });

        auto refused = service->schedule(notification);
        Platform::runMainLoopUntil([&] { return refused.isReady(); });
        ASSERT_TRUE(refused.isReady());
        EXPECT_TRUE(isAccessDenied(refused.peek()->error()));
        // Forces out any write still waiting; without it a missing file could just mean that it
        // had not been written yet.
        center->flushStore();
        EXPECT_FALSE(QFile::exists(storePath));

        // The object goes up before the service name, so whoever sees the name can already call
        // the object. The same notification is then scheduled again, and only the server's
        // presence has changed.
        ASSERT_TRUE(serverConnection.registerObject("/org/freedesktop/Notifications", &server,
            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(serverConnection.registerService(Platform::FreedesktopNotificationCenter::kServiceName));
        auto scheduled = service->schedule(notification);
        Platform::runMainLoopUntil([&] { return scheduled.isReady(); });
        ASSERT_TRUE(scheduled.isReady());
        EXPECT_EQ(scheduled.peek()->value(), "N");
        auto pending = service->pendingNotifications();
        Platform::runMainLoopUntil([&] { return pending.isReady(); });
        // The value comes back equal to the one scheduled, not just with the same id.
        EXPECT_EQ(pending.peek()->value(), (std::vector<LocalNotification> { notification }));

        // Moves the manual time by exactly the trigger's 5 seconds, so the test does not wait for
        // real. The call to the server still needs the main loop afterwards.
        scheduler.advance(Platform::Duration(5));
        Platform::runMainLoopUntil([&] { return !server.shown.empty(); });
        ASSERT_EQ(server.shown.size(), 1u);
        EXPECT_EQ(server.shown[0].summary, "Tea");
        auto delivered = service->deliveredNotifications();
        Platform::runMainLoopUntil([&] { return delivered.isReady(); });
        EXPECT_EQ(delivered.peek()->value(), (std::vector<LocalNotification> { notification }));
    });
    // The test lets go of the centre before its connection is closed below.
    center.reset();
    serverConnection.unregisterService(Platform::FreedesktopNotificationCenter::kServiceName);
    QDBusConnection::disconnectFromBus("server");
    QDBusConnection::disconnectFromBus("centre");
}

// The registration itself: one desktop centre on the session bus, storing
// under $XDG_DATA_HOME, whose open action carries the localized title.
TEST(DesktopNotificationCenterTest, TheRegisteredCentreIsOneDesktopCentreOnTheSessionBus)
{
    Platform::Testing::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    QTemporaryDir dataHome;
    // Both variables must be set before the centre is first resolved, since its registration takes
    // the bus and the store folder from them.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    Platform::Testing::FakeNotificationServer server;
    auto serverConnection = bus.connect("registration-server");
    ASSERT_TRUE(serverConnection.registerObject("/org/freedesktop/Notifications", &server,
        QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverConnection.registerService(Platform::FreedesktopNotificationCenter::kServiceName));

    DI::withMocks([&] {
        auto first = DI::resolve(notificationCenter);
        // Resolving twice must give the same pointer, or two centres would share one store file.
        EXPECT_EQ(first, DI::resolve(notificationCenter));
        auto* desktop = dynamic_cast<Platform::FreedesktopNotificationCenter*>(first.get());
        // A failed ASSERT leaves only this lambda, so the bus cleanup after withMocks still runs.
        ASSERT_NE(desktop, nullptr);
        // No scheduler is mocked here, so the interval of 0 is left to the registered one and the
        // loop waits for the result.
        auto scheduled = DI::resolve(localNotificationService)
                             ->schedule(LocalNotification::make({ .title = "Now",
                                 .trigger = LocalNotification::AfterTimeInterval { 0 } }));
        Platform::runMainLoopUntil([&] { return !server.shown.empty(); });
        ASSERT_EQ(server.shown.size(), 1u);
        // The desktop protocol lists actions as pairs of key and label: "default" is the key,
        // "Open" the text.
        EXPECT_EQ(server.shown[0].actions, (QStringList { "default", "Open" }));
        desktop->flushStore();
        EXPECT_TRUE(QFile::exists(dataHome.path() + "/Tolvan/Notifications.json"));
    });
    serverConnection.unregisterService(Platform::FreedesktopNotificationCenter::kServiceName);
    QDBusConnection::disconnectFromBus("registration-server");
}

} // namespace
} // namespace TolvanNotifications
