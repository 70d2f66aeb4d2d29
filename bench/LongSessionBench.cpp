#include "StartedProgram.h"

#include <TolvanApp/Panel/MainWindowController.h>

#include <TolvanDI/DI.h>

#include <MainLoop.h>

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>
#include <string>

// A long session's memory: copies through the whole capture road (the
// watcher's read, the ignore rules, the item builder, the history, the save
// and the index) into a started program whose panel is shown, until its
// first cards are painted, and hidden again every 250 copies; one copy in 50
// is a picture. Goal: resident memory grows by at most 5 MB over the copies
// after the first 1,000 (counter resident_growth_MB); the resident size
// after 1,000, 2,000, 4,000 and 8,000 copies is given too. The copies follow
// one another without a person's pauses between them.
//   taskset -c 0,1 ./build/bench/tolvan-bench --benchmark_filter=LongSession

namespace {

using TolvanBench::StartedProgram;

constexpr long kWarmUpCopies = 1000;
constexpr long kCopiesBetweenShows = 250;
constexpr long kCopiesPerPicture = 50;

void BM_LongSession(benchmark::State& state, long copies)
{
    for (auto _ : state) {
        QTemporaryDir folder;
        TolvanDI::DI::withMocks([&] {
            StartedProgram program(folder.path());
            std::unique_ptr<Tolvan::MainWindowController> panel;
            double afterWarmUp = 0;
            const long total = kWarmUpCopies + copies;
            for (long index = 0; index < total; ++index) {
                program.copy({ index % kCopiesPerPicture == kCopiesPerPicture - 1 ? TolvanBench::imageCopy(index, 320, 240)
                                                                                   : TolvanBench::textCopy(index) });
                const long done = index + 1;
                if (done % kCopiesBetweenShows == 0) {
                    if (!panel)
                        panel = program.makePanel();
                    if (!TolvanBench::showAndWaitForCards(*panel)) {
                        state.SkipWithError("the panel showed no card");
                        return;
                    }
                    panel->close();
                    Platform::drainMainQueue();
                }
                if (done == kWarmUpCopies || done == 2 * kWarmUpCopies || done == 4 * kWarmUpCopies
                    || done == 8 * kWarmUpCopies) {
                    program.settle();
                    const double resident = TolvanBench::residentMB();
                    state.counters["MB_after_" + std::to_string(done)] = resident;
                    if (done == kWarmUpCopies)
                        afterWarmUp = resident;
                }
            }
            program.settle();
            const double resident = TolvanBench::residentMB();
            state.counters["MB_after_" + std::to_string(total)] = resident;
            state.counters["resident_growth_MB"] = resident - afterWarmUp;
            if (program.createdItems() != total)
                state.SkipWithError("not every copy became an item");
        });
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_LongSession, 10000Copies, 10'000)->Unit(benchmark::kSecond)->Iterations(1);
