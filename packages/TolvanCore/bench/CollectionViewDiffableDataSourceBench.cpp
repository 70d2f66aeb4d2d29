#include <TolvanCore/CollectionViewDiffableDataSource.h>
#include <TolvanCore/Fetchable.h>
#include <TolvanCore/FetchedResultsCollection.h>
#include <TolvanCore/Snippet.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanCore/TolvanModel.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>

#include <ManualAnimationTimebase.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>

// The strip bound to the history's fetched-results collection at 100,000
// items: from binding to the first cells laid out, and a new item at the
// front end to end (save, change set, snapshot, diff, batch).

namespace {

using namespace TolvanCore;

class BenchCell final : public TolvanUI::CollectionViewCell {
public:
    bool isSelected() const override { return selected; }
    bool isDimmed() const override { return false; }
    void setSelected(bool value, TolvanUI::Animated) override { selected = value; }
    void updateDimming(bool, TolvanUI::Animated) override { }
    bool selected { false };
};

using DataSource = CollectionViewDiffableDataSource<Platform::ObjectID>;

// A temp-file store of `count` text items, made once per size.
struct HistoryStore {
    QTemporaryDir folder;
    std::unique_ptr<Platform::PersistentContainer> container;
    int made { 0 };

    Platform::ManagedObjectContext& view() { return container->viewContext(); }
    std::shared_ptr<Platform::ManagedObjectContext> sharedView()
    {
        return std::shared_ptr<Platform::ManagedObjectContext>(std::shared_ptr<void>(), &view());
    }
    void add(bool save)
    {
        TextSnippet* item = TextSnippet::make(QStringLiteral("card %1").arg(made), view());
        if (!item)
            std::abort();
        item->setTimestamp(Platform::Timestamp(std::chrono::seconds(1'600'000'000 + made)));
        ++made;
        if (save && !view().save())
            std::abort();
    }
};

HistoryStore& storeOf(int count)
{
    static std::map<int, std::unique_ptr<HistoryStore>> stores;
    auto& slot = stores[count];
    if (slot)
        return *slot;
    slot = std::make_unique<HistoryStore>();
    auto opened = Platform::PersistentContainer::open(makeTolvanModel(),
        std::filesystem::path(slot->folder.path().toStdString()) / "Tolvan.db");
    if (!opened)
        std::abort();
    slot->container = std::move(*opened);
    for (int i = 0; i < count; ++i)
        slot->add(i % 1000 == 999 || i == count - 1);
    return *slot;
}

std::shared_ptr<DataSource> makeDataSource(TolvanUI::CollectionView& strip)
{
    return std::make_shared<DataSource>(strip, [](TolvanUI::CollectionView& view, int, const Platform::ObjectID&) {
        return view.dequeueReusableCell<BenchCell>([] { return new BenchCell; });
    });
}

} // namespace

// From binding the adapter to an already-fetched collection to the first
// visible cells laid out.
static void BM_StripFirstCellsThroughBinding(benchmark::State& state)
{
    HistoryStore& store = storeOf(static_cast<int>(state.range(0)));
    auto collection = std::make_shared<FetchedResultsCollection<Snippet>>(Fetchable<Snippet>::fetchRequest(),
        store.sharedView());
    for (auto _ : state) {
        state.PauseTiming();
        auto strip = std::make_unique<TolvanUI::CollectionView>();
        strip->resize(1280, 332);
        strip->show();
        auto dataSource = makeDataSource(*strip);
        state.ResumeTiming();
        auto binding = dataSource->bind(collection);
        benchmark::DoNotOptimize(strip->visibleCells().size());
        state.PauseTiming();
        binding.reset();
        dataSource.reset();
        strip.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StripFirstCellsThroughBinding)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A new item at the front, saved: the change set, the snapshot of every
// identifier, the diff and the strip's batch (its animation on a clock that
// never moves).
static void BM_StripInsertTopThroughBinding(benchmark::State& state)
{
    Platform::ManualAnimationTimebase timebase;
    HistoryStore& store = storeOf(static_cast<int>(state.range(0)));
    auto collection = std::make_shared<FetchedResultsCollection<Snippet>>(Fetchable<Snippet>::fetchRequest(),
        store.sharedView());
    TolvanUI::CollectionView strip;
    strip.resize(1280, 332);
    strip.show();
    auto dataSource = makeDataSource(strip);
    auto binding = dataSource->bind(collection);
    for (auto _ : state) {
        store.add(true);
        QCoreApplication::sendPostedEvents();
    }
    timebase.runUntilIdle();
    state.counters["cells"] = strip.cellCount();
}
BENCHMARK(BM_StripInsertTopThroughBinding)->Arg(100'000)->Iterations(50)->Unit(benchmark::kMillisecond);
