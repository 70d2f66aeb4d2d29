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

// A store with `historyItems` text items in the history and a pinboard of
// `pinboardItems`, the services the panel resolves put in its place, and a
// built panel over it; `body` runs inside.
template<typename Body>
void withPanel(int historyItems, int pinboardItems, Body&& body)
{
    QTemporaryDir folder;
    auto stack = std::make_shared<PersistentStack>(makeTolvanModel(),
        std::filesystem::path(folder.path().toStdString()) / "Tolvan.db");
    auto undoManager = std::make_shared<Platform::UndoManager>();
    auto search = std::make_shared<SearchService>();
    TolvanDI::DI::withMocks([&] {
        using TolvanDI::DI;
        DI::mock(TolvanCore::undoManager, [undoManager] { return undoManager; });
        DI::mock(TolvanCore::searchService, [search] { return search; });
        DI::mock(TolvanCore::persistentStack, [stack] { return stack; });
        Platform::ManagedObjectContext& view = stack->container().viewContext();
        DI::mock(TolvanCore::managedObjectContext, [stack, &view] {
            return std::shared_ptr<Platform::ManagedObjectContext>(stack, &view);
        });
        auto history = fetchOrCreatePasteboardHistory(view);
        if (!history)
            std::abort();
        PasteboardHistory* historyList = *history;
        DI::mock(TolvanCore::pasteboardHistory,
            [historyList] { return std::shared_ptr<PasteboardHistory>(std::shared_ptr<void>(), historyList); });
        // Filling the store is no user's change to undo.
        if (Platform::UndoManager* undo = view.undoManager())
            undo->disableUndoRegistration();
        for (int i = 0; i < historyItems; ++i) {
            TextSnippet* item = TextSnippet::make(QStringLiteral("history card %1").arg(i), view);
            item->addToList(*historyList);
            if (i % 1000 == 999 && !view.save())
                std::abort();
        }
        if (!view.save())
            std::abort();

        // The tray's application menu needs the whole application; a plain
        // one serves here.
        Tolvan::setMainMenuApplicationMenuFactory([] { return std::make_unique<QMenu>(); });
        MainWindowController::Options options;
        options.model.makeApplicationMenu = [] { return std::make_unique<QMenu>(); };
        options.defaults = std::make_shared<Platform::UserDefaultsImpl>();
        options.undoManager = undoManager;
        options.hasCompositor = [] { return false; };
        options.screen = [] { return QGuiApplication::primaryScreen(); };
        options.activate = [](QWidget& window) { window.show(); };
        options.deactivate = [] { };
        MainWindowController controller(std::move(options));
        auto& tabs = controller.mainViewModel().toolbarViewModel().tabBarViewModel();
        Pinboard* pinboard = tabs.createPinboard(QStringLiteral("Large"), Qt::blue);
        for (int i = 0; i < pinboardItems; ++i) {
            TextSnippet* item = TextSnippet::make(QStringLiteral("pinned card %1").arg(i), view);
            item->addToList(*pinboard);
            if (i % 1000 == 999 && !view.save())
                std::abort();
        }
        if (!view.save())
            std::abort();
        Platform::drainMainQueue();
        body(controller, *pinboard);
    });
}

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
