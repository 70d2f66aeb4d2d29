#include "StartedProgram.h"

#include <TolvanApp/Panel/MainWindowController.h>
#include <TolvanApp/Shell/IntentHandlers.h>

#include <TolvanCore/PasteboardHistory.h>

#include <TolvanDI/DI.h>

#include <MainLoop.h>

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>
#include <string>

// A session in which a script adds items to the history through the
// automation call (AddItem, the handler the bus hands each call to), one
// after the other, into a started program whose panel is shown once after
// the first 1,000. Goal: resident memory grows by at most 20 MB over the
// 100,000 adds after the first 1,000 (counter resident_growth_MB), and no
// further over later ones: the resident size after 1,000, 10,000, 50,000
// and every 100,000 adds is given too.
//   taskset -c 0,1 ./build/bench/tolvan-bench --benchmark_filter=AutomationSession

namespace {

using TolvanBench::StartedProgram;

constexpr long kWarmUpAdds = 1000;

void BM_AutomationSession(benchmark::State& state)
{
    const long adds = state.range(0);
    for (auto _ : state) {
        QTemporaryDir folder;
        TolvanDI::DI::withMocks([&] {
            StartedProgram program(folder.path());
            std::unique_ptr<Tolvan::MainWindowController> panel;
            const Tolvan::INPinboard history { program.history().identifier(), QString(), std::nullopt };
            double afterWarmUp = 0;
            const long total = kWarmUpAdds + adds;
            for (long index = 0; index < total; ++index) {
                const Tolvan::AddItemIntent intent { QStringLiteral("Build log line %1 of the nightly run").arg(index), history };
                if (Tolvan::AddItemIntentHandler().handle(intent).code != Tolvan::AddItemIntentResponseCode::success) {
                    state.SkipWithError("an item was not added");
                    return;
                }
                const long done = index + 1;
                if (done % 100 == 0)
                    Platform::drainMainQueue();
                if (done == kWarmUpAdds) {
                    // Shown once, as a user glances at what the script added:
                    // from then on the panel's list follows every add.
                    panel = program.makePanel();
                    if (!TolvanBench::showAndWaitForCards(*panel)) {
                        state.SkipWithError("the panel showed no card");
                        return;
                    }
                    panel->close();
                    Platform::drainMainQueue();
                }
                if (done == kWarmUpAdds || done == 10 * kWarmUpAdds || done == 50 * kWarmUpAdds || done % 100'000 == kWarmUpAdds) {
                    program.settle();
                    const double resident = TolvanBench::residentMB();
                    state.counters["MB_after_" + std::to_string(done)] = resident;
                    if (done == kWarmUpAdds)
                        afterWarmUp = resident;
                }
            }
            program.settle();
            const double resident = TolvanBench::residentMB();
            state.counters["MB_after_" + std::to_string(total)] = resident;
            state.counters["resident_growth_MB"] = resident - afterWarmUp;
        });
    }
}

} // namespace

BENCHMARK(BM_AutomationSession)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kSecond)->Iterations(1);
