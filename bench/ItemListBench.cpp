// The item list's speed goals over a history of 100,000 items in a store on
// disk: from binding a list model made before the clock starts (its fetch
// included) to the first visible cards configured and painted within 50 ms
// (BM_ItemListOpen); the list model's first fetch within 20 ms
// (BM_ItemListModelFetch); and a copy saved on a background context, merged,
// published as a change set and shown as the first card with at most 5 ms of
// main-thread work. Times are the main thread's CPU time (manual time): the
// list's own work, without the waits for animation frames. The first show of
// the panel, model and fetch on the clock, is BM_PanelFirstShow.
//   taskset -c 0,1 ./build/bench/tolvan-bench --benchmark_filter=ItemList

#include "StartedProgram.h"

#include <TolvanApp/ItemCollectionViewModel.h>
#include <TolvanApp/ItemList/ItemCollectionView.h>

#include <TolvanCore/ItemCollectionContext.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanDI/DI.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>

#include <MainLoop.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

using namespace TolvanCore;
using TolvanBench::StartedProgram;

constexpr QSize kListSize(1180, 300);

// The CPU time this thread (the main one) has used: the list's own work,
// leaving out the waits for animation frames and other threads.
double mainThreadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The list in a window of its own, shown and sized as the panel shows it.
struct ListHost {
    QWidget window;
    Tolvan::ItemCollectionView* list { nullptr };

    ListHost(std::shared_ptr<Tolvan::ItemCollectionViewModel> model)
    {
        window.resize(kListSize);
        Tolvan::ItemPreviewServices services;
        services.sharingServices = [](const Snippet&) { return std::vector<std::shared_ptr<Tolvan::SharingService>> {}; };
        list = new Tolvan::ItemCollectionView(std::move(model), &window, services);
        list->setGeometry(QRect(QPoint(0, 0), kListSize));
        window.show();
    }

    // Draws what is on screen, as the next frame would.
    void paint(QImage& target)
    {
        QPainter painter(&target);
        window.render(&painter);
    }
};

// The model of a list over a started program's history.
std::shared_ptr<Tolvan::ItemCollectionViewModel> historyModel(const StartedProgram& program)
{
    return std::make_shared<Tolvan::ItemCollectionViewModel>(ItemCollectionContext::history(program.history()),
        program.defaults());
}

// Runs `body` with a started program over a filled history of `count` items.
template<typename Body>
void withHistory(benchmark::State& state, long count, Body&& body)
{
    const QString store = TolvanBench::filledStore(count);
    if (store.isEmpty()) {
        state.SkipWithError("cannot fill the history");
        return;
    }
    TolvanDI::DI::withMocks([&] {
        StartedProgram program(store);
        program.settle();
        body(program);
    });
}

// Opening a list: the panel keeps its one list view and binds the model of
// the list it opens. The model, with its first fetch (measured below), is
// made before the clock starts; timed from the binding to the visible cards
// configured and painted.
void BM_ItemListOpen(benchmark::State& state)
{
    withHistory(state, state.range(0), [&](StartedProgram& program) {
        const auto makeModel = [&] { return historyModel(program); };
        ListHost host(makeModel());
        Platform::drainMainQueue();
        QImage target(kListSize, QImage::Format_ARGB32_Premultiplied);
        for (auto _ : state) {
            state.PauseTiming();
            auto model = makeModel();
            state.ResumeTiming();
            const double started = mainThreadSeconds();
            host.list->setViewModel(std::move(model));
            host.list->bindViewModel();
            // The reload queued by the binding, and the layout it asks for.
            Platform::drainMainQueue();
            host.paint(target);
            state.SetIterationTime(mainThreadSeconds() - started);
            if (host.list->visibleCells().empty()) {
                state.SkipWithError("no card was shown");
                return;
            }
        }
    });
}

// The same with a list view made for the occasion: the panel's first open,
// where every visible card is made.
void BM_ItemListFirstOpen(benchmark::State& state)
{
    withHistory(state, state.range(0), [&](StartedProgram& program) {
        QImage target(kListSize, QImage::Format_ARGB32_Premultiplied);
        for (auto _ : state) {
            state.PauseTiming();
            auto model = historyModel(program);
            state.ResumeTiming();
            const double started = mainThreadSeconds();
            auto host = std::make_unique<ListHost>(model);
            Platform::drainMainQueue();
            host->paint(target);
            state.SetIterationTime(mainThreadSeconds() - started);
            state.PauseTiming();
            host.reset();
            model.reset();
            QApplication::processEvents();
            state.ResumeTiming();
        }
    });
}

// The list model's first fetch over the same history, for comparison: the
// store's part of opening a list.
void BM_ItemListModelFetch(benchmark::State& state)
{
    withHistory(state, state.range(0), [&](StartedProgram& program) {
        for (auto _ : state) {
            auto model = historyModel(program);
            benchmark::DoNotOptimize(model->items()->numberOfElements());
            state.PauseTiming();
            model.reset();
            state.ResumeTiming();
        }
    });
}

void BM_ItemListNewCopy(benchmark::State& state)
{
    // Its copies stay in the store: a history of its own.
    QTemporaryDir folder;
    TolvanDI::DI::withMocks([&] {
        StartedProgram program(folder.path());
        if (!program.fill(state.range(0))) {
            state.SkipWithError("cannot fill the history");
            return;
        }
        auto model = historyModel(program);
        ListHost host(model);
        Platform::drainMainQueue();
        QImage target(kListSize, QImage::Format_ARGB32_Premultiplied);
        auto background = program.container().newBackgroundContext("bench-capture");
        if (!background) {
            state.SkipWithError("no background context");
            return;
        }
        const Platform::ObjectID historyID = program.history().objectID();
        long index = 0;
        for (auto _ : state) {
            // Off the main thread, like a capture: not counted.
            state.PauseTiming();
            const long count = model->items()->numberOfElements();
            (*background)->performAndWait([&] {
                auto* list = dynamic_cast<SnippetList*>((*background)->objectWithID(historyID));
                TextSnippet* item = TextSnippet::make(QStringLiteral("New copy %1").arg(index++), **background);
                if (!list || !item)
                    return;
                item->setTimestamp(Platform::toTimestamp(std::chrono::system_clock::now()));
                item->addToList(*list);
                (void)(*background)->save();
            });
            state.ResumeTiming();
            const double started = mainThreadSeconds();
            // The merge, the change set, the batch update and the frame.
            Platform::runMainLoopUntil([&] { return model->items()->numberOfElements() > count; },
                std::chrono::seconds(10));
            Platform::drainMainQueue();
            host.paint(target);
            state.SetIterationTime(mainThreadSeconds() - started);
            if (host.list->itemOfCard(*host.list->visibleCells().begin()->second) != model->items()->elementAtIndex(0)) {
                state.SkipWithError("the new copy is not the first card");
                return;
            }
        }
    });
}

} // namespace

BENCHMARK(BM_ItemListOpen)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(BM_ItemListFirstOpen)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_ItemListModelFetch)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ItemListNewCopy)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(50)->UseManualTime();
