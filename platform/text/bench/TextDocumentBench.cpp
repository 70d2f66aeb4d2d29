// Turning a text item's stored preview (at most 500 UTF-16 units) into the
// document its card draws: plain, and styled in many runs.
//   ./build/bench/tolvan-bench --benchmark_filter=TextDocument

#include <Platform/TextDocument.h>

#include <QFont>
#include <QTextDocument>

#include <benchmark/benchmark.h>

namespace {

Platform::AttributedString preview(bool styled)
{
    Platform::AttributedString text;
    for (int run = 0; text.length() < 500; ++run) {
        Platform::TextAttributes attributes;
        if (styled) {
            attributes.bold = run % 3 == 0;
            attributes.italic = run % 5 == 0;
            attributes.foregroundColor = QColor::fromHsv((run * 41) % 360, 200, 160);
            attributes.fontSize = 11 + run % 6;
        }
        text.append(QStringLiteral("Words of a copied paragraph, run %1.%2").arg(run).arg(run % 4 == 3 ? "\n" : " "),
            attributes);
    }
    return text.substring(0, 500);
}

void BM_TextDocumentFromPreview(benchmark::State& state)
{
    const Platform::AttributedString text = preview(state.range(0) != 0);
    QFont font;
    font.setPointSizeF(13);
    for (auto _ : state) {
        auto document = Platform::makeTextDocument(text, font);
        if (!document) {
            state.SkipWithError("no document");
            return;
        }
        // Laid out at a card's width, as its first paint does.
        document.value()->setTextWidth(196);
        benchmark::DoNotOptimize(document.value()->size());
    }
}
BENCHMARK(BM_TextDocumentFromPreview)->ArgName("styled")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
