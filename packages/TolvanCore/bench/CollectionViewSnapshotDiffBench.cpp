#include <TolvanCore/CollectionViewSnapshotDiffer.h>
#include <TolvanCore/TolvanModel.h>

#include <Platform/ManagedObjectModel.h>
#include <Platform/ObjectID.h>

#include <benchmark/benchmark.h>

#include <random>

// The strip's data source turning a snapshot of N store objects into one
// batch: the diff of the identifiers shown with the snapshot's, and the
// reloaded items as updates.

namespace {

using Differ = TolvanCore::CollectionViewSnapshotDiffer<Platform::ObjectID>;

std::vector<Platform::ObjectID> identifiers(int count)
{
    static const auto model = TolvanCore::makeTolvanModel();
    const Platform::EntityDescription& entity = *model->rootEntities().front();
    std::vector<Platform::ObjectID> ids;
    ids.reserve(static_cast<std::size_t>(count));
    for (int key = 1; key <= count; ++key)
        ids.push_back(Platform::ObjectID::permanent(entity, key, 1));
    return ids;
}

} // namespace

// A new item copied to the front of the history: the diff of the shown
// identifiers with the snapshot's.
static void BM_SnapshotDiffInsertTop(benchmark::State& state)
{
    const std::vector<Platform::ObjectID> after = identifiers(static_cast<int>(state.range(0)) + 1);
    const std::vector<Platform::ObjectID> before(after.begin() + 1, after.end());
    for (auto _ : state) {
        TolvanCore::CollectionViewSnapshotUpdate update = Differ::updateBetween(before, after, {});
        benchmark::DoNotOptimize(update);
    }
}
BENCHMARK(BM_SnapshotDiffInsertTop)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One percent of the items moved to random places, one percent deleted and
// a few reloaded: the diff has to hash the whole changed stretch.
static void BM_SnapshotDiffScattered(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<Platform::ObjectID> before = identifiers(count);
    std::vector<Platform::ObjectID> after = before;
    std::mt19937 random(5);
    for (int step = 0; step < count / 100; ++step) {
        after.erase(after.begin() + static_cast<long>(random() % after.size()));
        const std::size_t from = random() % after.size();
        const Platform::ObjectID moved = after[from];
        after.erase(after.begin() + static_cast<long>(from));
        after.insert(after.begin() + static_cast<long>(random() % (after.size() + 1)), moved);
    }
    const std::vector<Platform::ObjectID> reloaded(after.begin(), after.begin() + 10);
    for (auto _ : state) {
        TolvanCore::CollectionViewSnapshotUpdate update = Differ::updateBetween(before, after, reloaded);
        benchmark::DoNotOptimize(update);
    }
}
BENCHMARK(BM_SnapshotDiffScattered)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
