/*
 * Times typical store operations: saving 10000 new items, fetching the newest 20, counting,
 * updating a live sorted collection after an insert, and saving one item after a large save. Each
 * benchmark gets its own store in a temporary folder from makeStore, with items whose title,
 * timestamp and checksum derive from a running index. The work goes through the container's view
 * context, which some benchmarks reset or roll back between iterations so that the next one starts
 * from the same state.
 */
#include <Platform/EntityDescription.h>
#include <Platform/FetchedResultsController.h>
#include <Platform/ManagedObject.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/ManagedObjectModel.h>
#include <Platform/PersistentContainer.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

// The store's speed goals: a capture burst saves quickly, and the first page
// of a long history costs the same whatever the history's length.

namespace {

using namespace Platform;

std::shared_ptr<const ManagedObjectModel> benchModel()
{
    // Built on the first call only; later stores share the same finalized model.
    static const std::shared_ptr<const ManagedObjectModel> model = [] {
        auto built = std::make_shared<ManagedObjectModel>(1);
        built->addEntity("Item")
            .addAttribute({ .name = "title", .type = AttributeType::String })
            .addAttribute({ .name = "timestamp", .type = AttributeType::Date, .isIndexed = true })
            .addAttribute({ .name = "checksum", .type = AttributeType::String, .isIndexed = true });
        if (!built->finalize())
            std::abort();
        return built;
    }();
    return model;
}

Timestamp second(qint64 value)
{
    // Adds the value to a fixed base, so a higher index means a later time and runs are
    // repeatable.
    return Timestamp(std::chrono::seconds(1'700'000'000 + value));
}

struct BenchStore {
    // Declared before the container, so it is destroyed after it and the store is closed before
    // its folder goes away.
    QTemporaryDir folder;
    std::unique_ptr<PersistentContainer> container;

    ManagedObjectContext& view() { return container->viewContext(); }
};

void insertItems(ManagedObjectContext& context, qint64 first, qint64 count)
{
    for (qint64 index = first; index < first + count; ++index) {
        ManagedObject* item = context.insertNewObject("Item");
        item->setValue("title", QStringLiteral("item %1").arg(index));
        item->setValue("timestamp", second(index));
        // Hexadecimal text of the index, for example "ff" for 255, so each index has its own
        // checksum.
        item->setValue("checksum", QString::number(index, 16));
    }
}

std::unique_ptr<BenchStore> makeStore(qint64 items)
{
    auto store = std::make_unique<BenchStore>();
    auto opened = PersistentContainer::open(benchModel(), store->folder.filePath("Tolvan.db").toStdString());
    if (!opened)
        std::abort();
    store->container = std::move(*opened);
    // Fills in batches: 25000 items would start at 0, 10000 and 20000, the last batch holding
    // 5000. With 0 items the loop does not run and the store stays empty.
    for (qint64 first = 0; first < items; first += 10000) {
        insertItems(store->view(), first, std::min<qint64>(10000, items - first));
        if (!store->view().save())
            std::abort();
        // Keeps the setup's objects from piling up in the context that the benchmark goes on to
        // use.
        store->view().reset();
    }
    return store;
}

FetchRequest newestFirst()
{
    FetchRequest request("Item");
    request.sortDescriptors = { { "timestamp", SortOrder::Descending } };
    request.fetchBatchSize = 20;
    return request;
}

} // namespace

// 10k new items written in one save.
static void BM_StoreInsert(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto store = makeStore(0);
        state.ResumeTiming();
        insertItems(store->view(), 0, 10000);
        if (!store->view().save())
            state.SkipWithError("save failed");
        state.PauseTiming();
        // Destroys the store and its folder with the timer stopped, so that the cleanup is not
        // counted as insert time.
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_StoreInsert)->Unit(benchmark::kMillisecond);

// The newest 20 of N items by timestamp, rows read (a fresh context each time).
static void BM_StoreFetchFirstPage(benchmark::State& state)
{
    // Filled before the loop, where the timer is not yet running.
    auto store = makeStore(state.range(0));
    FetchRequest request = newestFirst();
    request.fetchLimit = 20;
    for (auto _ : state) {
        auto page = store->view().fetch(request);
        // A short page counts as a failure, so the argument must be at least 20.
        if (!page || page->size() != 20) {
            state.SkipWithError("fetch failed");
            break;
        }
        for (ManagedObject* item : *page)
            benchmark::DoNotOptimize(item->stringValue("title"));
        state.PauseTiming();
        // Ends the use of this page's objects, so the next fetch cannot profit from them still
        // being in the context.
        store->view().reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoreFetchFirstPage)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Counting N items.
static void BM_StoreCount(benchmark::State& state)
{
    auto store = makeStore(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(store->view().count(FetchRequest("Item")));
}
BENCHMARK(BM_StoreCount)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A live collection over N items working out the change set of one insert.
static void BM_StoreResultsChangeAfterInsert(benchmark::State& state)
{
    auto store = makeStore(state.range(0));
    FetchedResultsController controller(store->view(), newestFirst());
    if (!controller.performFetch())
        state.SkipWithError("fetch failed");
    // The stored items use 0 to N-1, so N is the first free index. It is also the latest
    // timestamp, so a new item belongs at the top of the descending order.
    qint64 next = state.range(0);
    for (auto _ : state) {
        insertItems(store->view(), next++, 1);
        store->view().processPendingChanges();
        state.PauseTiming();
        // Takes the insert back, and the call below processes that change too, so each iteration
        // starts again from the same N items.
        store->view().rollback();
        store->view().processPendingChanges();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoreResultsChangeAfterInsert)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One new item saved by a context that saved N items at once before: what a
// save costs must not keep the size of the largest save the context made.
static void BM_StoreSmallSaveAfterLargeSave(benchmark::State& state)
{
    // Starts empty because makeStore would save in batches of 10000 and reset the context, while
    // this benchmark needs one save of N items.
    auto store = makeStore(0);
    qint64 next = state.range(0);
    insertItems(store->view(), 0, next);
    if (!store->view().save()) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        // Continues after the first N indexes, so no index is used twice.
        insertItems(store->view(), next++, 1);
        if (!store->view().save()) {
            state.SkipWithError("save failed");
            break;
        }
    }
}
// Each iteration leaves one more item in the store, so the fixed count makes both runs grow alike:
// from 1 to 2001 items and from 100000 to 102000.
BENCHMARK(BM_StoreSmallSaveAfterLargeSave)->Arg(1)->Arg(100000)->Unit(benchmark::kMicrosecond)->Iterations(2000);
