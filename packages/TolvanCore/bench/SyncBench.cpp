#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/PasteboardItem.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryTrimming.h>
#include <TolvanCore/SnippetList.h>
#include <TolvanCore/Sync/SyncManagerImpl.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanCore/TolvanModel.h>

#include <Platform/LocalCloudContainer.h>
#include <Platform/LocalCloudServer.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>

#include "MainLoop.h"
#include "NoisePicture.h"


#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

// The sync's speed goals on the embedded file server: a first upload of ten
// thousand text items (import, zone setup and run) and a first download of
// them into an empty store within 20 s each; one title carried from one side
// to the other within 50 ms per side. The first upload of a history of images
// holds at most 64 MiB of asset archives at any moment, whatever its size.

namespace {

using namespace TolvanCore;

struct Profile {
    QTemporaryDir folder;
    std::unique_ptr<Platform::PersistentContainer> store;
    std::unique_ptr<SyncManagerImpl> manager;

    explicit Profile(const std::shared_ptr<Platform::LocalCloudServer>& server, int items = 0)
        : Profile(server, [items](Platform::ManagedObjectContext& view, SnippetList& history) {
            for (int index = 0; index < items; ++index)
                TextSnippet::make(QString("bench text number %1").arg(index), view)->addToList(history);
        })
    {
    }

    // A store whose history `fill` fills and saves before sync is switched on.
    Profile(const std::shared_ptr<Platform::LocalCloudServer>& server,
        const std::function<void(Platform::ManagedObjectContext&, SnippetList&)>& fill)
    {
        auto opened = Platform::PersistentContainer::open(makeTolvanModel(),
            std::filesystem::path(folder.path().toStdString()) / "Tolvan.db");
        if (!opened)
            std::abort();
        store = std::move(*opened);
        auto history = fetchOrCreatePasteboardHistory(view());
        if (!history)
            std::abort();
        fill(view(), **history);
        if (!view().save())
            std::abort();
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

// The bytes of every file under the benchmark's own runtime folder, where
// all asset archives of the process are made (the runs' folders and the
// process's private one), sampled every millisecond on a thread of its own;
// the largest sum seen. A request's archives stay while the server takes
// them, far longer than a millisecond.
class AssetBytesSampler {
public:
    explicit AssetBytesSampler(QString folder)
        : m_thread([this, folder = std::move(folder)] {
            while (!m_stop.load()) {
                qint64 bytes = 0;
                QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                while (files.hasNext()) {
                    files.next();
                    bytes += files.fileInfo().size();
                }
                m_peak = std::max(m_peak.load(), bytes);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }
    ~AssetBytesSampler() { stop(); }

    qint64 stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_peak;
    }

private:
    std::atomic<bool> m_stop { false };
    std::atomic<qint64> m_peak { 0 };
    std::thread m_thread;
};


// A first sync (import, zone setup, upload) of a history of images; the
// counter is the peak of asset archives on disk during it.
void BM_SyncInitialImport(benchmark::State& state, int images)
{
    QTemporaryDir runtime;
    const std::optional<QByteArray> previousRuntime
        = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") ? std::optional(qgetenv("XDG_RUNTIME_DIR")) : std::nullopt;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    long seed = 0;
    qint64 peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir serverFolder;
        auto server = openServer(serverFolder);
        auto profile = std::make_unique<Profile>(server, [&](Platform::ManagedObjectContext& view, SnippetList& history) {
            for (int index = 0; index < images; ++index) {
                PasteboardItem item;
                item.setData(TolvanBench::noisePng(++seed, 184, 184), QStringLiteral("public.png"));
                ImageSnippet::make({ item }, view)->addToList(history);
            }
        });
        AssetBytesSampler sampler(runtime.path());
        state.ResumeTiming();
        profile->sync();
        state.PauseTiming();
        peak = std::max(peak, sampler.stop());
        profile.reset();
        state.ResumeTiming();
    }
    state.counters["peak_asset_bytes"] = benchmark::Counter(double(peak));
    state.counters["peak_asset_MiB"] = benchmark::Counter(double(peak) / (1024.0 * 1024.0));
    if (previousRuntime)
        qputenv("XDG_RUNTIME_DIR", *previousRuntime);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}
BENCHMARK_CAPTURE(BM_SyncInitialImport, 2000Images, 2000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
