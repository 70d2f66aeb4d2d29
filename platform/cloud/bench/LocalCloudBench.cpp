#include "CloudBenchRecords.h"

#include <Platform/LocalCloudContainer.h>
#include <Platform/LocalCloudServer.h>

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

// The embedded cloud server's speed goals, on records shaped like a synced
// text item (ten fields and a 4 KiB asset): a full upload request, a fetch of
// ten thousand changes, and a commit's notice reaching another device.

namespace {

using namespace Platform;

const QString kZone = QStringLiteral("Main");

enum class Storage { Memory, File };

struct Fixture {
    QTemporaryDir folder;
    std::shared_ptr<LocalCloudServer> server;
    std::shared_ptr<CloudDatabase> database;

    explicit Fixture(Storage storage)
    {
        static int counter = 0;
        auto opened = storage == Storage::Memory
            ? LocalCloudServer::openMemory(QString("bench-%1").arg(counter++), folder.filePath("assets"))
            : LocalCloudServer::openFile(folder.filePath("server.sqlite"), folder.filePath("assets"));
        if (!opened)
            std::abort();
        server = *opened;
        database = server->database("account", "device");
        if (database->modifyZones({ kZone }, {}, {}).error)
            std::abort();
    }

    std::vector<CloudRecord> itemRecords(int count) { return records.next(count); }

    CloudBench::ItemRecords records { folder };
};

void BM_CloudModify400(benchmark::State& state, Storage storage)
{
    Fixture fixture(storage);
    for (auto _ : state) {
        state.PauseTiming();
        auto records = fixture.itemRecords(400);
        state.ResumeTiming();
        auto result = fixture.database->modifyRecords(records, {}, {}, {});
        if (result.error)
            state.SkipWithError("modify failed");
    }
    state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK_CAPTURE(BM_CloudModify400, memory, Storage::Memory)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CloudModify400, file, Storage::File)->Unit(benchmark::kMillisecond);

void BM_CloudFetch10000(benchmark::State& state, Storage storage)
{
    Fixture fixture(storage);
    for (int request = 0; request < 25; ++request) {
        if (fixture.database->modifyRecords(fixture.itemRecords(400), {}, {}, {}).error)
            std::abort();
    }
    for (auto _ : state) {
        int changes = 0;
        CloudFetchSink sink;
        sink.recordChanged = [&](const CloudRecord&) { ++changes; };
        if (fixture.database->fetchZoneChanges({ { kZone, std::nullopt } }, sink, {}) || changes != 10000)
            state.SkipWithError("fetch failed");
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK_CAPTURE(BM_CloudFetch10000, memory, Storage::Memory)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CloudFetch10000, file, Storage::File)->Unit(benchmark::kMillisecond);

// From one device's commit to another process's onChange, through the
// session bus: the other process is the cloud probe, which prints "change"
// from its onChange. Run under dbus-run-session.
void BM_CloudChangeNotice(benchmark::State& state)
{
    if (!QDBusConnection::sessionBus().isConnected()) {
        state.SkipWithError("no session bus; run under dbus-run-session");
        return;
    }
    QTemporaryDir folder;
    const QString path = folder.filePath("server.sqlite");
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(TOLVAN_CLOUD_PROBE, { path, folder.filePath("probe-assets") });
    auto readLine = [&probe](int timeoutMs) -> QByteArray {
        QElapsedTimer timer;
        timer.start();
        while (!probe.canReadLine()) {
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0 || !probe.waitForReadyRead(int(left)))
                return {};
        }
        return probe.readLine().trimmed();
    };
    if (!readLine(10000).startsWith("ready")) {
        state.SkipWithError("the cloud probe did not start");
        return;
    }
    auto server = LocalCloudServer::openFile(path, folder.filePath("assets"));
    if (!server)
        std::abort();
    LocalCloudContainer writer(*server);
    auto database = writer.privateDatabase();
    int name = 0;
    for (auto _ : state) {
        CloudRecord record("Item", CloudRecordID { QString("n%1").arg(name++), kZone });
        if (database->modifyRecords({ record }, {}, {}, {}).error)
            state.SkipWithError("modify failed");
        if (readLine(5000) != "change")
            state.SkipWithError("no notice within 5 s");
    }
    probe.write("quit\n");
    probe.closeWriteChannel();
    if (!probe.waitForFinished(5000))
        probe.kill();
}
BENCHMARK(BM_CloudChangeNotice)->Name("BM_CloudChangeNotice/file")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
