#include "../src/HtmlHead.h"

#include <benchmark/benchmark.h>

// A page may fill its title with whatever it likes, up to the page limit:
// reading its head stays linear in its bytes.

namespace {

using namespace Platform;

constexpr qsizetype kPageBytes = qsizetype { 2 } * 1024 * 1024;

void BM_HtmlHeadTitleOfAmpersands(benchmark::State& state)
{
    const QByteArray page = "<title>" + QByteArray(kPageBytes, '&') + "</title>";
    for (auto _ : state) {
        HtmlHead head = parseHtmlHead(page, "text/html");
        benchmark::DoNotOptimize(head);
    }
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_HtmlHeadTitleOfAmpersands)->Unit(benchmark::kMillisecond);

void BM_HtmlHeadAttributeOfAmpersands(benchmark::State& state)
{
    const QByteArray page = "<meta property=og:image content=\"" + QByteArray(kPageBytes, '&') + "\">";
    for (auto _ : state) {
        HtmlHead head = parseHtmlHead(page, "text/html");
        benchmark::DoNotOptimize(head);
    }
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_HtmlHeadAttributeOfAmpersands)->Unit(benchmark::kMillisecond);

} // namespace
