#include <Platform/PasteboardMimeMapping.h>

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <benchmark/benchmark.h>

// Planning another program's content from what it offers: the cost must
// grow linearly with the number of links and targets an owner sends, since
// a hostile owner chooses both.

namespace {

using namespace Platform;

// A URI list and a moz-url list of the same `count` links, the titles
// joined to the URIs by planning.
void BM_PlanLinksOfUriAndMozLists(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    QByteArray uris;
    QByteArray moz;
    for (int index = 0; index < count; ++index) {
        const QByteArray uri = "https://example.com/page/" + QByteArray::number(index);
        uris += uri + "\r\n";
        moz += uri + "\nTitle " + QByteArray::number(index) + "\n";
    }
    const QStringList offered { "text/uri-list", "text/x-moz-url" };
    const QHash<QString, QByteArray> shaping { { "text/uri-list", uris }, { "text/x-moz-url", moz } };
    for (auto _ : state) {
        const PasteboardReadPlan plan = planPasteboardRead(offered, shaping);
        benchmark::DoNotOptimize(plan.items.size());
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_PlanLinksOfUriAndMozLists)->RangeMultiplier(4)->Range(1'250, 80'000)->Complexity()->Unit(benchmark::kMillisecond);

// `count` distinct targets with long names, each its own type.
void BM_PlanManyLongTargets(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    QStringList offered;
    for (int index = 0; index < count; ++index)
        offered.append(QStringLiteral("application/x-vendor-%1-").arg(index) + QString(200, u'x'));
    for (auto _ : state) {
        const PasteboardReadPlan plan = planPasteboardRead(offered, {});
        benchmark::DoNotOptimize(plan.items.size());
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_PlanManyLongTargets)->RangeMultiplier(4)->Range(64, 4'096)->Complexity()->Unit(benchmark::kMillisecond);

} // namespace
