#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryTrimming.h>
#include <TolvanCore/Sync/SyncManagerImpl.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanCore/TolvanModel.h>

#include <Platform/LocalCloudContainer.h>
#include <Platform/LocalCloudServer.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>

#include "MainLoop.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

// The sync's speed goals on the embedded file server: a first upload of ten
// thousand text items (import, zone setup and run) and a first download of
// them into an empty store within 20 s each; one title carried from one side
// to the other within 50 ms per side.

namespace {

using namespace TolvanCore;

struct Profile {
    QTemporaryDir folder;
    std::unique_ptr<Platform::PersistentContainer> store;
    std::unique_ptr<SyncManagerImpl> manager;

    explicit Profile(const std::shared_ptr<Platform::LocalCloudServer>& server, int items = 0)
    {
        auto opened = Platform::PersistentContainer::open(makeTolvanModel(),
            std::filesystem::path(folder.path().toStdString()) / "Tolvan.db");
        if (!opened)
            std::abort();
        store = std::move(*opened);
        if (items > 0) {
            auto history = fetchOrCreatePasteboardHistory(view());
            if (!history)
                std::abort();
            for (int index = 0; index < items; ++index)
                TextSnippet::make(QString("bench text number %1").arg(index), view())->addToList(**history);
            if (!view().save())
                std::abort();
        }
        manager = std::make_unique<SyncManagerImpl>(*store,
            std::make_shared<Platform::LocalCloudContainer>(
                server, Platform::LocalCloudContainer::Options { .useSessionBus = false }));
        manager->setEnabled(true);
    }

    Platform::ManagedObjectContext& view() { return store->viewContext(); }

    void sync()
    {
        bool done = false;
        manager->sync([&](const Platform::Status& status) {
            if (!status)
                std::abort();
            done = true;
        });
        if (!Platform::runMainLoopUntil([&] { return done && manager->isIdle(); }, std::chrono::minutes(5)))
            std::abort();
    }

    void waitIdle()
    {
        if (!Platform::runMainLoopUntil([&] { return manager->isIdle(); }, std::chrono::minutes(1)))
            std::abort();
        Platform::drainMainQueue();
    }
};

std::shared_ptr<Platform::LocalCloudServer> openServer(const QTemporaryDir& folder)
{
    auto server = Platform::LocalCloudServer::openFile(folder.filePath("server.sqlite"), folder.filePath("assets"));
    if (!server)
        std::abort();
    return *server;
}

void BM_SyncFirstUpload(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir serverFolder;
        auto server = openServer(serverFolder);
        auto profile = std::make_unique<Profile>(server, int(state.range(0)));
        state.ResumeTiming();
        profile->sync();
        state.PauseTiming();
        profile.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SyncFirstUpload)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SyncFirstDownload(benchmark::State& state)
{
    QTemporaryDir serverFolder;
    auto server = openServer(serverFolder);
    {
        Profile source(server, int(state.range(0)));
        source.sync();
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto profile = std::make_unique<Profile>(server);
        state.ResumeTiming();
        profile->sync();
        state.PauseTiming();
        profile.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SyncFirstDownload)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One title: tracking and the run on the side that wrote it, then the run
// that brings it to the other side; the time is per side.
void BM_SyncIncremental(benchmark::State& state)
{
    QTemporaryDir serverFolder;
    auto server = openServer(serverFolder);
    Profile a(server, 200);
    a.sync();
    Profile b(server);
    b.sync();
    Platform::FetchRequest request("TextSnippet");
    request.fetchLimit = 1;
    auto* item = dynamic_cast<TextSnippet*>(a.view().fetch(request)->front());
    int round = 0;
    double sender = 0;
    double receiver = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        item->setTitle(QString("title %1").arg(round++));
        if (!a.view().save())
            std::abort();
        a.waitIdle();
        sender += double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        b.sync();
        receiver += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["sender_ms"] = benchmark::Counter(sender / double(state.iterations()));
    state.counters["receiver_ms"] = benchmark::Counter(receiver / double(state.iterations()));
}
BENCHMARK(BM_SyncIncremental)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace
