/*
 * Times automation requests against large histories and checks each answer, so a wrong result ends
 * a benchmark with an error instead of a number. The two read benchmarks share a store on disk
 * that is built on first use and kept for the rest of the process; they call the intent handlers
 * directly, with the injected object context replaced by that store's view context. The burst
 * benchmark goes through a real bus instead: a second thread sends the calls while the main thread
 * runs the event loop that answers them. Setup comes before each measuring loop, so it is not
 * timed.
 */
#include "PanelFixture.h"
#include <Shell/PrivateSessionBus.h>

#include <TolvanApp/Shell/ApplicationBus.h>
#include <TolvanApp/Shell/IntentHandlers.h>

#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryTrimming.h>
#include <TolvanCore/PasteboardItem.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanCore/TolvanModel.h>

#include <TolvanDI/DI.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <vector>

// The automation calls a script makes against a long history: the latest
// link when the first one is half-way down, and the last item by index.
// Goal: each answer within 20 ms at 100,000 items. And a script's burst of
// AddItem calls sent at once: goal 400 answered within 2 s on two cores.

namespace {

using namespace TolvanCore;

// A store needs more than 50,000 items to hold the link at all; with fewer, the latest-link
// benchmark would stop with its error.
constexpr int kLinkPosition = 50'000;

// One temp-file store per size, made once: `count` items in the history,
// all texts but a link at position 50,000 (position 0 is the newest).
struct AutomationStore {
    // Declared before the container so that it is destroyed after it: the database is closed
    // before its folder is removed.
    QTemporaryDir folder;
    std::unique_ptr<Platform::PersistentContainer> container;
};

// The map holds pointers, so a returned reference stays valid when another size is added later.
// Any failure aborts the process, so a half-filled store is never handed out.
AutomationStore& storeOf(int count)
{
    static std::map<int, std::unique_ptr<AutomationStore>> stores;
    auto& slot = stores[count];
    if (slot)
        return *slot;
    slot = std::make_unique<AutomationStore>();
    auto opened = Platform::PersistentContainer::open(makeTolvanModel(),
        std::filesystem::path(slot->folder.path().toStdString()) / "Tolvan.db");
    if (!opened)
        std::abort();
    slot->container = std::move(*opened);
    Platform::ManagedObjectContext& view = slot->container->viewContext();
    const auto newest = std::chrono::system_clock::now();
    for (int position = 0; position < count; ++position) {
        // Fetched again on each pass, so that no history pointer is carried across the reset that
        // ends a batch.
        auto history = fetchOrCreatePasteboardHistory(view);
        if (!history)
            std::abort();
        Snippet* item = nullptr;
        if (position == kLinkPosition) {
            item = LinkSnippet::make({ PasteboardItem::linkItem(QUrl("https://example.org/half-way")) }, view);
        } else {
            item = TextSnippet::make(QStringLiteral("Automation entry %1").arg(position), view);
        }
        if (!item)
            std::abort();
        // Each position is one millisecond older than the one before, which gives every item its
        // own place in time: the link at position 50,000 is 50 seconds older than the newest item.
        item->setTimestamp(Platform::toTimestamp(newest - std::chrono::milliseconds(position)));
        item->addToList(**history);
        // Saves and empties the context every 1,000 items, which bounds what it holds. The second
        // test catches a last, shorter batch: 1,500 items would be saved at positions 999 and
        // 1,499.
        if (position % 1000 == 999 || position == count - 1) {
            if (!view.save())
                std::abort();
            view.reset();
        }
    }
    return *slot;
}

template<typename Body>
void withStore(AutomationStore& store, Body&& body)
{
    TolvanDI::DI::withMocks([&] {
        // Shares no ownership: built on an empty owner, the pointer never deletes the context,
        // which stays the container's. The store must therefore outlive the body.
        std::shared_ptr<Platform::ManagedObjectContext> view(std::shared_ptr<void>(), &store.container->viewContext());
        TolvanDI::DI::mock(TolvanCore::managedObjectContext, [view] { return view; });
        body();
    });
}

const Tolvan::INPinboard kHistory { QString(PasteboardHistory::kIdentifier), QString(), std::nullopt };

void BM_AutomationGetLatest(benchmark::State& state)
{
    AutomationStore& store = storeOf(static_cast<int>(state.range(0)));
    withStore(store, [&] {
        for (auto _ : state) {
            const auto response = Tolvan::GetLatestItemIntentHandler().handle({ Tolvan::ItemType::link, kHistory });
            if (response.content != QStringLiteral("https://example.org/half-way")) {
                state.SkipWithError("the link was not found");
                break;
            }
            // Drops what this pass loaded, so the next one cannot answer from objects already in
            // memory. The reset is part of the measured time.
            store.container->viewContext().reset();
        }
    });
}
BENCHMARK(BM_AutomationGetLatest)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_AutomationGetItemAtIndex(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    AutomationStore& store = storeOf(count);
    withStore(store, [&] {
        for (auto _ : state) {
            // The index counts from zero, so for 100,000 items it is 99,999 and the expected text
            // is "Automation entry 99999".
            const auto response = Tolvan::GetItemAtIndexIntentHandler().handle({ kHistory, count - 1 });
            if (response.content != QStringLiteral("Automation entry %1").arg(count - 1)) {
                state.SkipWithError("the last item was not found");
                break;
            }
            store.container->viewContext().reset();
        }
    });
}
BENCHMARK(BM_AutomationGetItemAtIndex)->Arg(100'000)->Unit(benchmark::kMillisecond);

// `calls` AddItem calls sent at once on one connection of a private session
// bus, as a script would, and answered by the program's own bus object
// while the panel shows the history (every added item is a card that
// slides in). Measures from the first call sent to the last answer; every
// answer must be success.
void BM_AutomationAddItemBurst(benchmark::State& state)
{
    const int calls = static_cast<int>(state.range(0));
    Tolvan::Testing::PrivateSessionBus privateBus;
    if (privateBus.address().isEmpty()) {
        state.SkipWithError("no dbus-daemon to run a private session bus");
        return;
    }
    const QString profile = QStringLiteral("app.tolvan.Tolvan.Profile_bench");
    {
        QDBusConnection server = QDBusConnection::connectToBus(privateBus.address(), QStringLiteral("bench-server"));
        QDBusConnection client = QDBusConnection::connectToBus(privateBus.address(), QStringLiteral("bench-client"));
        TolvanBench::withPanel(1'000, 0, [&](Tolvan::MainWindowController& controller, Pinboard&) {
            controller.showWindow();
            Platform::drainMainQueue();
            Tolvan::ApplicationBus bus(server, profile, [](const QString&) { }, [] { });
            // The name must be owned before the first call, since the client addresses its calls
            // to it. This return leaves only the lambda, so the disconnects at the end still run.
            if (bus.claim() != Tolvan::InstanceClaim::Claimed) {
                state.SkipWithError("the private bus refused the profile name");
                return;
            }
            int burst = 0;
            for (auto _ : state) {
                std::atomic<bool> answered { false };
                int succeeded = 0;
                // Waiting for a reply blocks its thread, so the script cannot run on the main
                // thread, whose event loop has to serve the calls.
                std::thread script([&] {
                    std::vector<QDBusPendingCall> pending;
                    pending.reserve(std::size_t(calls));
                    for (int i = 0; i < calls; ++i) {
                        QDBusMessage call = QDBusMessage::createMethodCall(profile,
                            QString::fromLatin1(Tolvan::Bus::kObjectPath),
                            QString::fromLatin1(Tolvan::Bus::kAutomationInterface), QStringLiteral("AddItem"));
                        // The burst and call numbers make every added text different, across
                        // iterations too.
                        call << QString::fromLatin1(PasteboardHistory::kIdentifier)
                             << QStringLiteral("burst %1 call %2").arg(burst).arg(i);
                        pending.push_back(client.asyncCall(call));
                    }
                    for (QDBusPendingCall& each : pending) {
                        QDBusPendingReply<qint64> reply(each);
                        reply.waitForFinished();
                        if (reply.isValid() && reply.value() == 4)
                            ++succeeded;
                    }
                    answered = true;
                });
                // Returns at once when no event is pending, so this loop polls without sleeping
                // until the script is done.
                while (!answered.load())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                // The join makes the plain counter safe to read here, and it ends the thread
                // before the locals it refers to go away.
                script.join();
                ++burst;
                if (succeeded != calls) {
                    state.SkipWithError("not every call was answered success");
                    break;
                }
            }
            controller.close();
            Platform::drainMainQueue();
        });
    }
    // The block above has already dropped the local connection objects; Qt closes a named
    // connection only once no references to it remain.
    QDBusConnection::disconnectFromBus(QStringLiteral("bench-server"));
    QDBusConnection::disconnectFromBus(QStringLiteral("bench-client"));
}
// The count is fixed because the bursts add up in one history: with 400 calls, the third burst
// follows 800 earlier additions.
BENCHMARK(BM_AutomationAddItemBurst)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
