/*
 * Times two paths: listing pending notifications and scheduling a burst of them. Bench owns the
 * bus, server, clock, scheduler and centre; withService puts its centre and scheduler behind the
 * registrations and lends the body a service resolved from them. The order is fixed: check that
 * the bus runs, make a centre, then use the service. Answers arrive through the main loop, so each
 * wait runs that loop instead of blocking.
 */
#include <TolvanNotifications/DIRegistrations.h>
#include <TolvanNotifications/LocalNotificationService.h>

#include <TolvanDI/DI.h>

#include <Platform/FreedesktopNotificationCenter.h>

#include "FakeClock.h"
#include "FakeNotificationServer.h"
#include "MainLoop.h"
#include "ManualScheduler.h"
#include "PrivateSessionBus.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// Listing and scheduling local notifications through the service over the
// desktop centre, with a notification server of the benchmark's own on a
// private bus (so every schedule is authorised) and a store in a temp folder.

namespace {

using namespace TolvanNotifications;
using TolvanDI::DI;

class Bench {
public:
    Bench()
    {
        // The object is registered before the service name, so a client that sees the name also
        // finds the object.
        m_serverConnection.registerObject("/org/freedesktop/Notifications", &m_server,
            QDBusConnection::ExportAllSlots);
        m_serverConnection.registerService(Platform::FreedesktopNotificationCenter::kServiceName);
    }
    ~Bench()
    {
        // The centre is released first, while the server and both connections still exist. Qt
        // keeps named connections until they are disconnected, and every Bench uses the same two
        // names, so they are dropped here.
        m_center.reset();
        m_serverConnection.unregisterService(Platform::FreedesktopNotificationCenter::kServiceName);
        QDBusConnection::disconnectFromBus("bench-server");
        QDBusConnection::disconnectFromBus("bench-centre");
    }

    bool isReady() const { return m_bus.isRunning(); }

    // A centre with an empty store, its probe of the bus answered.
    void makeCenter()
    {
        // The order matters: the old centre is released before its store file is removed, and the
        // new one is made after that, so it finds no stored requests.
        m_center.reset();
        QFile::remove(storePath());
        Platform::FreedesktopNotificationCenter::Options options;
        options.connection = m_bus.connect("bench-centre");
        options.storePath = storePath();
        // The centre gets plain pointers to the scheduler and clock; both are declared before
        // m_center, so they are destroyed after it is released.
        options.scheduler = &m_scheduler;
        options.clock = &m_clock;
        m_center = std::make_shared<Platform::FreedesktopNotificationCenter>(std::move(options));
        bool probed = false;
        m_center->notificationSettings([&](Platform::NotificationSettings) { probed = true; });
        Platform::runMainLoopUntil([&] { return probed; });
    }

    std::shared_ptr<Platform::FreedesktopNotificationCenter> center() const { return m_center; }
    Platform::Scheduler* scheduler() { return &m_scheduler; }

    // Schedules `count` notifications and waits for every answer.
    static void scheduleAll(LocalNotificationService& service, int count)
    {
        int answered = 0;
        for (int index = 0; index < count; ++index) {
            // The delays differ by one second each, from 3,600 s for index 0 to 13,599 s for index
            // 9,999, so no two requests share an interval.
            auto notification = LocalNotification::make({ .title = "Reminder " + std::to_string(index),
                .body = "Body", .trigger = LocalNotification::AfterTimeInterval { 3600.0 + index },
                .userInfo = { { "index", index } } });
            // Counts every answer, whether it reports success or failure; the listing benchmark
            // checks separately how many requests were stored.
            service.schedule(notification).then(Platform::DispatchQueue::main(), [&](auto) { ++answered; });
        }
        Platform::runMainLoopUntil([&] { return answered == count; }, std::chrono::seconds(60));
    }

private:
    QString storePath() const { return m_folder.path() + "/Tolvan/Notifications.json"; }

    Platform::Testing::PrivateSessionBus m_bus;
    // Initialised from m_bus, so it must stay declared after it.
    QDBusConnection m_serverConnection = m_bus.connect("bench-server");
    Platform::Testing::FakeNotificationServer m_server;
    QTemporaryDir m_folder;
    Platform::FakeClock m_clock;
    Platform::ManualScheduler m_scheduler { m_clock };
    std::shared_ptr<Platform::FreedesktopNotificationCenter> m_center;
};

template<typename Body>
void withService(Bench& bench, Body body)
{
    DI::withMocks([&] {
        DI::mock(notificationCenter,
            [&]() -> std::shared_ptr<Platform::UserNotificationCenter> { return bench.center(); });
        DI::mock(notificationMainScheduler, [&] { return bench.scheduler(); });
        // Resolved inside the mock scope, so the service gets the bench's centre and scheduler. It
        // is lent for this call; the body must not keep the reference.
        body(*DI::resolve(localNotificationService));
    });
}

// Goal: 10,000 stored requests listed and decoded in at most 100 ms.
void BM_PendingNotifications(benchmark::State& state)
{
    Bench bench;
    if (!bench.isReady()) {
        // SkipWithError only marks the run as failed, so the return is needed to leave before a
        // centre is made.
        state.SkipWithError("dbus-daemon did not start");
        return;
    }
    bench.makeCenter();
    const int count = static_cast<int>(state.range(0));
    withService(bench, [&](LocalNotificationService& service) {
        // Done before the state loop starts the timer, so only the listing is measured.
        Bench::scheduleAll(service, count);
        for (auto _ : state) {
            auto listed = service.pendingNotifications();
            Platform::runMainLoopUntil([&] { return listed.isReady(); }, std::chrono::seconds(60));
            // The wait can end at its time limit with no answer, so readiness is tested before
            // peek is used.
            if (!listed.isReady() || listed.peek()->value().size() != static_cast<std::size_t>(count))
                state.SkipWithError("not every notification was listed");
        }
    });
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PendingNotifications)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Goal: 10,000 schedules, up to the store's last write, in at most 1 s.
void BM_ScheduleBurst(benchmark::State& state)
{
    Bench bench;
    if (!bench.isReady()) {
        state.SkipWithError("dbus-daemon did not start");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Making the centre is left out of the time. Each iteration needs a new one, or the second
        // would start with 10,000 requests already stored.
        state.PauseTiming();
        bench.makeCenter();
        state.ResumeTiming();
        withService(bench, [&](LocalNotificationService& service) { Bench::scheduleAll(service, count); });
        // Inside the timed part, so store work left after the last answer is counted too.
        bench.center()->flushStore();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ScheduleBurst)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
