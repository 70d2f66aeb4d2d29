#include <TolvanUI/CollectionViewIndexMapping.h>

#include <benchmark/benchmark.h>

#include <random>

// What a batch costs the strip's bookkeeping over N cells: building the
// mapping, the anchor shift, the new indexes of a screenful of cells and the
// carried selection. None of it may grow with N.

namespace {

constexpr int kVisibleCells = 6;

void runBatch(benchmark::State& state, const TolvanUI::CollectionViewTransaction& transaction,
    const TolvanUI::CollectionViewCellSelectionManager& selection, int firstVisible)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto mapping = TolvanUI::CollectionViewIndexMapping::make(transaction, count, transaction.countAfter(count));
        int sum = mapping->anchorShift(firstVisible);
        for (int index = firstVisible; index < firstVisible + kVisibleCells; ++index)
            sum += mapping->newIndex(index).value_or(-1);
        for (int index = firstVisible; index < firstVisible + kVisibleCells; ++index)
            sum += mapping->oldIndex(index).value_or(-1);
        TolvanUI::CollectionViewCellSelectionManager carried = mapping->carrySelection(selection);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(carried);
    }
}

} // namespace

// A new item at the front while the strip shows its start: the common case.
static void BM_IndexMappingInsertTop(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    TolvanUI::CollectionViewTransaction transaction;
    transaction.insertions = { 0 };
    runBatch(state, transaction, TolvanUI::CollectionViewCellSelectionManager(count, { 0 }), 0);
}
BENCHMARK(BM_IndexMappingInsertTop)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Every cell selected (select-all) through a mixed batch far down the strip:
// the selection is the one part that is as long as the list.
static void BM_IndexMappingCarrySelectAll(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    TolvanUI::CollectionViewTransaction transaction;
    transaction.insertions = { 0, 7 };
    transaction.deletions = { 3, count / 2 };
    transaction.moves = { { 10, count - 1 } };
    TolvanUI::CollectionViewCellSelectionManager selection(count, {});
    selection.selectAll();
    runBatch(state, transaction, selection, count / 3);
}
BENCHMARK(BM_IndexMappingCarrySelectAll)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A batch of a thousand moves (a re-sort of part of the list).
static void BM_IndexMappingThousandMoves(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::mt19937 random(7);
    std::vector<int> sources(static_cast<std::size_t>(count));
    std::vector<int> targets(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index)
        sources[static_cast<std::size_t>(index)] = targets[static_cast<std::size_t>(index)] = index;
    std::shuffle(sources.begin(), sources.end(), random);
    std::shuffle(targets.begin(), targets.end(), random);
    TolvanUI::CollectionViewTransaction transaction;
    for (std::size_t index = 0; index < 1000; ++index)
        transaction.moves.insert({ sources[index], targets[index] });
    runBatch(state, transaction, TolvanUI::CollectionViewCellSelectionManager(count, { count / 2 }), count / 2);
}
BENCHMARK(BM_IndexMappingThousandMoves)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
