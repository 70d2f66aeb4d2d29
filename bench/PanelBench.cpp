#include "PanelFixture.h"
#include "StartedProgram.h"

#include <TolvanApp/ItemList/ItemCollectionView.h>
#include <TolvanApp/Panel/MainView.h>
#include <TolvanApp/Panel/MainWindowController.h>

#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/TextSnippet.h>

#include <TolvanDI/DI.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/UndoManager.h>

#include <MainLoop.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <memory>

// The panel's moments the user waits for, main-thread work in a window that
// no compositor slides, over a history in a store file; offscreen unless
// QT_QPA_PLATFORM names another platform (with-xvfb.sh runs it on xcb, where
// the clock also covers the X server mapping the window and taking its
// first frame; the goals hold there too):
// - the first show after a start (BM_PanelFirstShow): from a started
//   program with nothing of the panel made to its first cards painted, the
//   controller, the view model with its list's fetch and the view made on
//   the clock. Goals: 60 ms at 1,000,000 items, 50 ms at 100,000, 30 ms at
//   10,000 (median): the first show reads what its first screen shows,
//   whatever the history's size; its resident growth
//   (BM_PanelFirstShowMemory) at most 10 MB at 100,000 and 15 MB at
//   1,000,000. The million-item store is made the first time in a few
//   minutes and kept (see LargeStoreFixture.h);
// - a later show of the panel made before (BM_PanelShow);
// - switching to a large pinboard until its first cards are painted
//   (BM_TabSwitch).
//   taskset -c 0,1 ./build/bench/tolvan-bench --benchmark_filter=Panel
//   taskset -c 0,1 tests/e2e/with-xvfb.sh $PWD/build/bench/tolvan-bench --benchmark_filter=PanelFirstShow

namespace {

using namespace TolvanCore;
using TolvanBench::PaintCounter;
using TolvanBench::StartedProgram;
using TolvanBench::withPanel;
using Tolvan::MainWindowController;

// Turns the event loop until the widget has been painted once more.
void waitForPaint(PaintCounter& counter)
{
    const int before = counter.paints;
    while (counter.paints == before)
        QApplication::processEvents(QEventLoop::AllEvents);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `body` once per iteration in a program started anew over a history of
// state.range(0) items (one store, filled once), its index caught up and
// nothing of the panel made.
template<typename Body>
void eachStartedProgram(benchmark::State& state, Body&& body)
{
    const QString store = TolvanBench::filledStore(state.range(0));
    if (store.isEmpty()) {
        state.SkipWithError("cannot fill the history");
        return;
    }
    for (auto _ : state) {
        TolvanDI::DI::withMocks([&] {
            StartedProgram program(store);
            program.settle();
            body(program);
        });
    }
}

} // namespace

// The first show after a start: a started program over a history of
// state.range(0) items (its store opened anew for every repetition, its
// index caught up) with nothing of the panel made; on the clock, wall time:
// the controller, the main view model with the history's list model and its
// fetch, the view, the show and the layout and paint of the first cards.
static void BM_PanelFirstShow(benchmark::State& state)
{
    eachStartedProgram(state, [&](StartedProgram& program) {
        const auto started = std::chrono::steady_clock::now();
        auto panel = program.makePanel();
        const bool shown = TolvanBench::showAndWaitForCards(*panel);
        state.SetIterationTime(secondsSince(started));
        if (!shown)
            state.SkipWithError("no card was shown");
        panel.reset();
        QApplication::processEvents();
    });
}
BENCHMARK(BM_PanelFirstShow)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true);

// The resident memory the same first show adds, once its first cards are
// painted (counter resident_growth_MB). The process's one-time costs of a
// first window (fonts, style) fall on the first repetition.
static void BM_PanelFirstShowMemory(benchmark::State& state)
{
    eachStartedProgram(state, [&](StartedProgram& program) {
        const double before = TolvanBench::residentMB();
        auto panel = program.makePanel();
        if (!TolvanBench::showAndWaitForCards(*panel))
            state.SkipWithError("no card was shown");
        program.settle();
        state.counters["resident_growth_MB"] = TolvanBench::residentMB() - before;
        panel.reset();
        QApplication::processEvents();
    });
}
BENCHMARK(BM_PanelFirstShowMemory)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A later show, over a 100,000-item history: the panel, its models (the
// history's fetch included) and its view are made before the clock starts;
// on the clock, from showWindow to the first frame painted.
static void BM_PanelShow(benchmark::State& state)
{
    withPanel(static_cast<int>(state.range(0)), 0, [&](MainWindowController& controller, Pinboard&) {
        PaintCounter painted(controller.mainView());
        for (auto _ : state) {
            controller.showWindow();
            waitForPaint(painted);
            state.PauseTiming();
            controller.close();
            Platform::drainMainQueue();
            state.ResumeTiming();
        }
    });
}
BENCHMARK(BM_PanelShow)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(20);

// From selecting a 10,000-item pinboard's tab to its first cards painted.
static void BM_TabSwitch(benchmark::State& state)
{
    withPanel(1'000, static_cast<int>(state.range(0)), [&](MainWindowController& controller, Pinboard& pinboard) {
        auto& tabs = controller.mainViewModel().toolbarViewModel().tabBarViewModel();
        controller.showWindow();
        Platform::drainMainQueue();
        PaintCounter painted(controller.mainView().collectionView());
        for (auto _ : state) {
            tabs.select(pinboard);
            waitForPaint(painted);
            state.PauseTiming();
            tabs.select(tabs.pasteboardHistory());
            Platform::drainMainQueue();
            state.ResumeTiming();
        }
        controller.close();
    });
}
BENCHMARK(BM_TabSwitch)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(20);
