#include "StartedProgram.h"

#include <TolvanDI/DI.h>

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

// Disk per item of a history of short texts (the started program's own
// "Stored note number N", about 24 bytes each), store and search index
// together, counted once the program has ended (its end checkpoints and
// removes the logs). Goal: at most 250 bytes per item at 100,000.
//   taskset -c 0,1 ./build/bench/tolvan-bench --benchmark_filter=StoreDiskPerShortText
// With TOLVAN_BENCH_KEEP_STORE set to a folder, the store is made there and
// kept (a store of this build for a later build to open).

namespace {

using TolvanBench::StartedProgram;

struct FolderBytes {
    std::uint64_t store { 0 };
    std::uint64_t index { 0 };
    std::uint64_t other { 0 };
};

FolderBytes folderBytes(const std::filesystem::path& folder)
{
    FolderBytes bytes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = entry.path().filename().string();
        if (name.find("-search") != std::string::npos)
            bytes.index += entry.file_size();
        else if (name.ends_with(".db") || name.find(".db-") != std::string::npos)
            bytes.store += entry.file_size();
        else
            bytes.other += entry.file_size();
    }
    return bytes;
}

void BM_StoreDiskPerShortText(benchmark::State& state)
{
    const long count = state.range(0);
    for (auto _ : state) {
        QTemporaryDir temporary;
        const char* kept = std::getenv("TOLVAN_BENCH_KEEP_STORE");
        const QString folder = kept ? QString::fromLocal8Bit(kept) : temporary.path();
        bool filled = false;
        TolvanDI::DI::withMocks([&] {
            StartedProgram program(folder);
            filled = program.fill(count);
        });
        if (!filled) {
            state.SkipWithError("the history could not be filled");
            break;
        }
        state.PauseTiming();
        const FolderBytes bytes = folderBytes(folder.toStdString());
        const double total = static_cast<double>(bytes.store + bytes.index + bytes.other);
        state.counters["store_bytes"] = static_cast<double>(bytes.store);
        state.counters["index_bytes"] = static_cast<double>(bytes.index);
        state.counters["other_bytes"] = static_cast<double>(bytes.other);
        state.counters["bytes_per_item"] = total / static_cast<double>(count);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoreDiskPerShortText)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
