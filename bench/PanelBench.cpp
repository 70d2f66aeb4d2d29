#include "PanelFixture.h"

#include <TolvanApp/ItemList/ItemCollectionView.h>
#include <TolvanApp/Panel/MainMenu.h>
#include <TolvanApp/Panel/MainView.h>
#include <TolvanApp/Panel/MainWindow.h>
#include <TolvanApp/Panel/MainWindowController.h>

#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryTrimming.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/SearchService.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanCore/TolvanModel.h>

#include <TolvanDI/DI.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>
#include <Platform/UndoManager.h>
#include <Platform/UserDefaultsImpl.h>

#include <MainLoop.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <memory>

// The panel's two moments the user waits for: showing the built panel over
// a large history until its first frame is painted, and switching to a large
// pinboard until its first cards are painted. Main-thread work only: the
// store is a temp file, the window offscreen, and no compositor slides it.

namespace {

using namespace TolvanCore;
using Tolvan::MainWindowController;
using TolvanBench::withPanel;

// Counts the paints a widget receives.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget& widget)
    {
        widget.installEventFilter(this);
    }
    int paints { 0 };

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Turns the event loop until the widget has been painted once more.
void waitForPaint(PaintCounter& counter)
{
    const int before = counter.paints;
    while (counter.paints == before)
        QApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

// From showWindow to the first frame painted, over a 100,000-item history.
using Tolvan::MainWindowController;
using TolvanCore::Pinboard;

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
