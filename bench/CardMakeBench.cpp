// The making of a card, most of the layout engine's share of the panel's
// first show (which makes three to five of them):
//   taskset -c 3-4 ./build/bench/tolvan-bench --benchmark_filter=CardMake

#include "StartedProgram.h"

#include <TolvanApp/Cards/CardEnvironment.h>
#include <TolvanApp/Cards/CardKinds.h>
#include <TolvanApp/Cards/ItemCell.h>
#include <TolvanApp/ItemCollectionViewModel.h>

#include <TolvanCore/Application.h>
#include <TolvanCore/ItemCollectionContext.h>
#include <TolvanCore/Snippet.h>
#include <TolvanDI/DI.h>

#include <Platform/ManagedObjectContext.h>

#include <MainLoop.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

using TolvanBench::StartedProgram;

// A regular card's side: the list makes its cards square.
constexpr int kCardSide = 250;

// One text card as the list makes it for a stored text item it has not shown
// yet. The clock covers the card's construction (makeCard, every subview and
// constraint), its adoption by the list while hidden, its configuration for
// the item (the item and its header's data read from the store), and its
// first layout at its frame once shown in a shown window: every pending
// layout pass run, so that the frames of all its subviews are set. Not on
// the clock: deleting the card and turning what it read back into faults.
void BM_CardMake(benchmark::State& state)
{
    QTemporaryDir folder;
    TolvanDI::DI::withMocks([&] {
        StartedProgram program(folder.path());
        if (!program.fill(1)) {
            state.SkipWithError("the store could not be filled");
            return;
        }
        Tolvan::ItemCollectionViewModel model(
            TolvanCore::ItemCollectionContext::history(program.history()), program.defaults());
        TolvanCore::Snippet* item = model.items() ? model.items()->elementAtIndex(0) : nullptr;
        if (!item) {
            state.SkipWithError("the stored item could not be read");
            return;
        }
        Tolvan::CardEnvironment environment = Tolvan::CardEnvironment::standard();
        environment.defaults = program.defaults();
        // The list's strip, which adopts new cards while they are hidden, and
        // its document, where they are shown.
        QWidget window;
        window.resize(3 * kCardSide, kCardSide + 40);
        QWidget strip(&window);
        strip.setGeometry(window.rect());
        QWidget document(&strip);
        document.setGeometry(strip.rect());
        window.show();
        QApplication::processEvents();
        for (auto _ : state) {
            Tolvan::ItemCell* card = Tolvan::makeCard(*item, environment);
            card->hide();
            card->setParent(&strip);
            card->configure(*item, Tolvan::SizeClass::Regular, model.context(), 1);
            card->setParent(&document);
            card->setGeometry(20, 20, kCardSide, kCardSide);
            card->show();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            state.PauseTiming();
            delete card;
            // Back to faults, the item and the application its header names.
            if (TolvanCore::Application* application = item->sourceApplication())
                program.view().refresh(*application, Platform::MergeChanges::Discard);
            program.view().refresh(*item, Platform::MergeChanges::Discard);
            Platform::drainMainQueue();
            state.ResumeTiming();
        }
    });
}

} // namespace

BENCHMARK(BM_CardMake)->Unit(benchmark::kMicrosecond);
