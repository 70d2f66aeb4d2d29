#include "CloudBenchRecords.h"
#include "postgres/PostgresTestServer.h"

#include <Platform/PostgresChangeListener.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

// The PostgreSQL backend's speed goals over loopback TLS, against a cluster
// of the benchmark's own (started once, as the tests start theirs), with the
// same records as the embedded server's benchmarks: a full upload request, a
// fetch of ten thousand changes, and a commit's notice reaching another
// device's listener.

namespace {

using namespace Platform;
using namespace std::chrono_literals;

const QString kZone = QStringLiteral("Main");

struct PostgresFixture {
    QTemporaryDir folder;
    std::unique_ptr<PostgresTestServer> server;
    std::shared_ptr<PostgresCloudDatabase> database;
    CloudBench::ItemRecords records { folder };

    explicit PostgresFixture(benchmark::State& state)
    {
        auto opened = PostgresTestServer::open(folder.filePath("assets"));
        if (!opened) {
            state.SkipWithError(opened.error().message.c_str());
            return;
        }
        server = std::move(*opened);
        database = server->postgresDatabase("account", "device-1");
        if (!database || database->modifyZones({ kZone }, {}, {}).error)
            state.SkipWithError("the zone cannot be made");
    }
    bool isReady() const { return database != nullptr; }
};

void BM_CloudModify400Postgres(benchmark::State& state)
{
    PostgresFixture fixture(state);
    if (!fixture.isReady())
        return;
    for (auto _ : state) {
        state.PauseTiming();
        auto records = fixture.records.next(400);
        state.ResumeTiming();
        if (fixture.database->modifyRecords(records, {}, {}, {}).error)
            state.SkipWithError("modify failed");
    }
    state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_CloudModify400Postgres)->Name("BM_CloudModify400/postgres")->Unit(benchmark::kMillisecond);

void BM_CloudFetch10000Postgres(benchmark::State& state)
{
    PostgresFixture fixture(state);
    if (!fixture.isReady())
        return;
    for (int request = 0; request < 25; ++request) {
        if (fixture.database->modifyRecords(fixture.records.next(400), {}, {}, {}).error) {
            state.SkipWithError("the changes cannot be written");
            return;
        }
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
BENCHMARK(BM_CloudFetch10000Postgres)->Name("BM_CloudFetch10000/postgres")->Unit(benchmark::kMillisecond);

// From one device's commit to the other device's listener callback, both in
// this process: the notice goes through the server (NOTIFY at commit).
void BM_CloudChangeNoticePostgres(benchmark::State& state)
{
    PostgresFixture fixture(state);
    if (!fixture.isReady())
        return;
    if (fixture.database->modifySubscriptions({ { "private-changes", true } }, {}, {}).error) {
        state.SkipWithError("the subscription cannot be saved");
        return;
    }
    const QString role = *fixture.server->role("account");
    int notices = 0;
    PostgresChangeListener listener(fixture.server->cluster().settings(role),
        [password = fixture.server->password(role)] { return std::optional(password); }, "device-2",
        [&notices] { ++notices; }, [](const CloudError&) {}, {});
    auto waitFor = [](const std::function<bool()>& done) {
        QDeadlineTimer deadline(5000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    };
    if (!waitFor([&] { return listener.isListening(); })) {
        state.SkipWithError("the listener did not start");
        return;
    }
    int name = 0;
    for (auto _ : state) {
        const int before = notices;
        CloudRecord record("Item", CloudRecordID { QString("n%1").arg(name++), kZone });
        if (fixture.database->modifyRecords({ record }, {}, {}, {}).error)
            state.SkipWithError("modify failed");
        if (!waitFor([&] { return notices > before; }))
            state.SkipWithError("no notice within 5 s");
    }
}
BENCHMARK(BM_CloudChangeNoticePostgres)
    ->Name("BM_CloudChangeNotice/postgres")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
