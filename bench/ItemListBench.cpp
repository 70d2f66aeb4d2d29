// The item list's speed goals over a history of 100,000 items in a store on
// disk: from binding a list model to the first visible cards configured and
// painted within 50 ms, and a copy saved on a background context, merged,
// published as a change set and shown as the first card with at most 5 ms of
// main-thread work. Times are the main thread's CPU time (manual time): the
// list's own work, without the waits for animation frames.
//   ./build/bench/tolvan-bench --benchmark_filter=ItemList

#include <TolvanApp/ItemCollectionViewModel.h>
#include <TolvanApp/ItemList/ItemCollectionView.h>
#include <TolvanApp/RegisteredDefaults.h>

#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/ItemCollectionContext.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryManager.h>
#include <TolvanCore/PasteboardHistoryTrimming.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/SearchService.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanCore/TolvanModel.h>
#include <TolvanDI/DI.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>
#include <Platform/UndoManager.h>
#include <Platform/UserDefaultsImpl.h>

#include <FakeWorkspace.h>
#include <InMemoryPasteboard.h>
#include <MainLoop.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>

namespace {

using namespace TolvanCore;

constexpr QSize kListSize(1180, 300);

// The CPU time this thread (the main one) has used: the list's own work,
// leaving out the waits for animation frames and other threads.
double mainThreadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A store file holding `count` text items in the history, the history
// manager over a clipboard in memory, and the services a list model asks
// for. Lives inside DI::withMocks.
class ItemListRig {
public:
    ItemListRig()
    {
        Tolvan::registerDefaults(*m_defaults);
        TolvanDI::DI::mock(TolvanCore::undoManager, [this] { return m_undo; });
        TolvanDI::DI::mock(TolvanCore::searchService, [this] { return m_search; });
        m_stack = std::make_shared<PersistentStack>(makeTolvanModel(),
            std::filesystem::path(m_folder.path().toStdString()) / "Tolvan.db");
        TolvanDI::DI::mock(TolvanCore::persistentStack, [this] { return m_stack; });
        auto context = std::shared_ptr<Platform::ManagedObjectContext>(m_stack, &m_stack->container().viewContext());
        TolvanDI::DI::mock(TolvanCore::managedObjectContext, [context] { return context; });
        auto history = fetchOrCreatePasteboardHistory(*context);
        m_history = history ? *history : nullptr;
        TolvanDI::DI::mock(TolvanCore::pasteboardHistory,
            [this] { return std::shared_ptr<PasteboardHistory>(m_stack, m_history); });
        auto manager = std::make_shared<PasteboardHistoryManager>(m_defaults,
            std::make_shared<Platform::InMemoryPasteboard>(), std::make_shared<Platform::FakeWorkspace>());
        TolvanDI::DI::mock(TolvanCore::pasteboardHistoryManager, [manager] { return manager; });
    }

    bool fill(long count)
    {
        Platform::ManagedObjectContext& context = view();
        const auto now = std::chrono::system_clock::now() - std::chrono::hours(1);
        for (long index = 0; index < count; ++index) {
            TextSnippet* item = TextSnippet::make(QStringLiteral("Stored note number %1").arg(index), context);
            if (!item || !m_history)
                return false;
            item->setTimestamp(Platform::toTimestamp(now - std::chrono::milliseconds(count - index)));
            item->addToList(*m_history);
            if ((index + 1) % 10000 == 0 || index + 1 == count) {
                if (!context.save())
                    return false;
                m_undo->removeAllActions();
            }
        }
        Platform::drainMainQueue();
        m_search->waitUntilIndexed();
        return true;
    }

    Platform::ManagedObjectContext& view() { return m_stack->container().viewContext(); }
    Platform::PersistentContainer& container() { return m_stack->container(); }
    PasteboardHistory& history() { return *m_history; }
    const std::shared_ptr<Platform::UserDefaults>& defaults() const { return m_defaults; }

private:
    QTemporaryDir m_folder;
    PasteboardHistory* m_history { nullptr };
    std::shared_ptr<Platform::UndoManager> m_undo = std::make_shared<Platform::UndoManager>();
    std::shared_ptr<SearchService> m_search = std::make_shared<SearchService>();
    std::shared_ptr<PersistentStack> m_stack;
    std::shared_ptr<Platform::UserDefaults> m_defaults = std::make_shared<Platform::UserDefaultsImpl>();
};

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

// Opening a list: the panel keeps its one list view and binds the model of
// the list it opens (the model's own first fetch is the store's, made as the
// panel switches lists, and measured below); timed from the binding to the
// visible cards configured and painted.
void BM_ItemListOpen(benchmark::State& state)
{
    TolvanDI::DI::withMocks([&] {
        ItemListRig rig;
        if (!rig.fill(state.range(0))) {
            state.SkipWithError("cannot fill the history");
            return;
        }
        const auto makeModel = [&] {
            return std::make_shared<Tolvan::ItemCollectionViewModel>(
                ItemCollectionContext::history(rig.history()), rig.defaults());
        };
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
    TolvanDI::DI::withMocks([&] {
        ItemListRig rig;
        if (!rig.fill(state.range(0))) {
            state.SkipWithError("cannot fill the history");
            return;
        }
        QImage target(kListSize, QImage::Format_ARGB32_Premultiplied);
        for (auto _ : state) {
            state.PauseTiming();
            auto model = std::make_shared<Tolvan::ItemCollectionViewModel>(
                ItemCollectionContext::history(rig.history()), rig.defaults());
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
    TolvanDI::DI::withMocks([&] {
        ItemListRig rig;
        if (!rig.fill(state.range(0))) {
            state.SkipWithError("cannot fill the history");
            return;
        }
        for (auto _ : state) {
            auto model = std::make_shared<Tolvan::ItemCollectionViewModel>(
                ItemCollectionContext::history(rig.history()), rig.defaults());
            benchmark::DoNotOptimize(model->items()->numberOfElements());
            state.PauseTiming();
            model.reset();
            state.ResumeTiming();
        }
    });
}

void BM_ItemListNewCopy(benchmark::State& state)
{
    TolvanDI::DI::withMocks([&] {
        ItemListRig rig;
        if (!rig.fill(state.range(0))) {
            state.SkipWithError("cannot fill the history");
            return;
        }
        auto model = std::make_shared<Tolvan::ItemCollectionViewModel>(
            ItemCollectionContext::history(rig.history()), rig.defaults());
        ListHost host(model);
        Platform::drainMainQueue();
        QImage target(kListSize, QImage::Format_ARGB32_Premultiplied);
        auto background = rig.container().newBackgroundContext("bench-capture");
        if (!background) {
            state.SkipWithError("no background context");
            return;
        }
        const Platform::ObjectID historyID = rig.history().objectID();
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
