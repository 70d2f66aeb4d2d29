#include <TolvanUI/CollectionView.h>

#include <ManualAnimationTimebase.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <memory>

// The strip at many cells: what a first layout, a page of scrolling and a
// batch cost, and what stays alive. A 1280 × 332 strip of trivial cells; none
// of it may grow with the cell count.

namespace {

class BenchCell final : public TolvanUI::CollectionViewCell {
public:
    static inline int liveCount = 0;
    BenchCell() { ++liveCount; }
    ~BenchCell() override { --liveCount; }

    int item { -1 };
    bool selected { false };
    bool dimmed { false };

    bool isSelected() const override { return selected; }
    bool isDimmed() const override { return dimmed; }
    void setSelected(bool value, TolvanUI::Animated) override { selected = value; }
    void updateDimming(bool value, TolvanUI::Animated) override { dimmed = value; }
};

class CountingDataSource final : public TolvanUI::CollectionViewDataSource {
public:
    int count { 0 };

    TolvanUI::CollectionViewCell* cell(TolvanUI::CollectionView& view, int index) override
    {
        auto* cell = view.dequeueReusableCell<BenchCell>([] { return new BenchCell; });
        cell->item = index;
        return cell;
    }
    int numberOfCells() const override { return count; }
};

void deleteLaterWidgets()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

// The process's resident memory, in KiB.
double residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4 : 0;
}

struct Strip {
    explicit Strip(int count)
    {
        source.count = count;
        view.setDataSource(&source);
        view.resize(1280, 332);
        view.show();
        view.reloadData();
    }
    CountingDataSource source;
    TolvanUI::CollectionView view;
};

} // namespace

// From a data source of N cells to the first visible cells laid out.
static void BM_StripFirstCells(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto strip = std::make_unique<Strip>(0);
        strip->source.count = static_cast<int>(state.range(0));
        state.ResumeTiming();
        strip->view.reloadData();
        benchmark::DoNotOptimize(strip->view.visibleCells().size());
        state.PauseTiming();
        strip.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StripFirstCells)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// One visible width further, not animated: every cell recycled and made.
static void BM_StripScrollPage(benchmark::State& state)
{
    Strip strip(static_cast<int>(state.range(0)));
    double x = 0;
    const double last = strip.view.contentLayout().contentWidth() - 1280;
    for (auto _ : state) {
        x = x + 1280 > last ? 0 : x + 1280;
        strip.view.setContentOffset(QPointF(x, 0), TolvanUI::Animated::no);
        benchmark::DoNotOptimize(strip.view.visibleCells().size());
    }
    deleteLaterWidgets();
}
BENCHMARK(BM_StripScrollPage)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// One insertion at the front, animated, with the strip at its start; the
// animation runs on a clock that never moves, and the queued layout pass is
// part of the cost.
static void BM_StripInsertTop(benchmark::State& state)
{
    Platform::ManualAnimationTimebase timebase;
    Strip strip(static_cast<int>(state.range(0)));
    TolvanUI::CollectionViewTransaction transaction;
    transaction.insertions = { 0 };
    int batches = 0;
    for (auto _ : state) {
        ++strip.source.count;
        strip.view.performBatchUpdates(transaction, TolvanUI::Animated::yes);
        QCoreApplication::sendPostedEvents();
        if (++batches % 64 == 0) {
            state.PauseTiming();
            timebase.runUntilIdle();
            deleteLaterWidgets();
            state.ResumeTiming();
        }
    }
    timebase.runUntilIdle();
    deleteLaterWidgets();
}
BENCHMARK(BM_StripInsertTop)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// What stays alive after scrolling across the strip: the visible cells plus
// at most three queued, and the memory the strip added.
static void BM_StripMemory(benchmark::State& state)
{
    for (auto _ : state) {
        deleteLaterWidgets();
        const double before = residentKiB();
        const int cellsBefore = BenchCell::liveCount;
        {
            Strip strip(static_cast<int>(state.range(0)));
            const double width = strip.view.contentLayout().contentWidth();
            for (int step = 0; step < 200; ++step)
                strip.view.setContentOffset(QPointF(width * step / 200, 0), TolvanUI::Animated::no);
            deleteLaterWidgets();
            state.counters["live_cells"] = BenchCell::liveCount - cellsBefore;
            state.counters["visible_cells"] = static_cast<double>(strip.view.visibleCells().size());
            state.counters["strip_kib"] = residentKiB() - before;
        }
    }
}
BENCHMARK(BM_StripMemory)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);
