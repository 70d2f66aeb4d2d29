// Decoding a stored picture on the cards' picture queue: a typical image
// preview (JPEG fitting 280 × 230 points) within 5 ms, and a whole load
// through the shared cache (decode, then keep and hand over on the main
// queue).
//   ./build/bench/tolvan-bench --benchmark_filter=PreviewDecode

#include <TolvanApp/Cards/PreviewImageCache.h>

#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/PasteboardItem.h>
#include <TolvanCore/TolvanModel.h>

#include <Platform/ImageCodec.h>
#include <Platform/ManagedObjectModel.h>

#include <ManualQueue.h>

#include <QImage>
#include <QObject>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// A photo-like picture of 1600 × 1000 pixels, copied as PNG, measured as
// capture measures it: its stored preview.
QByteArray typicalPreview()
{
    QImage photo(1600, 1000, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient sky(0, 0, 0, 1000);
    sky.setColorAt(0, QColor(0x40, 0x80, 0xd0));
    sky.setColorAt(1, QColor(0xf0, 0xc0, 0x80));
    painter.fillRect(photo.rect(), sky);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv((i * 37) % 360, 160, 200));
        painter.drawEllipse(QPointF((i * 173) % 1600, (i * 97) % 1000), 40 + i % 50, 30 + i % 40);
    }
    painter.end();
    TolvanCore::PasteboardItem item;
    item.setData(Platform::encodePng(photo).value(), QStringLiteral("public.png"));
    const auto facts = TolvanCore::ImageSnippet::measure({ item });
    return facts ? facts->preview : QByteArray();
}

void BM_PreviewDecode(benchmark::State& state)
{
    const QByteArray bytes = typicalPreview();
    if (bytes.isEmpty()) {
        state.SkipWithError("no preview was made");
        return;
    }
    for (auto _ : state) {
        auto image = Platform::decodeImage(bytes);
        benchmark::DoNotOptimize(image);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_PreviewDecode)->Unit(benchmark::kMicrosecond);

// One picture through the cache: asked for, decoded on the picture queue,
// kept and handed to its card on the main queue.
void BM_PreviewDecodeThroughCache(benchmark::State& state)
{
    const QByteArray bytes = typicalPreview();
    const auto model = TolvanCore::makeTolvanModel();
    const Platform::EntityDescription& entity = *model->entity("ImageSnippet");
    auto decodeQueue = std::make_shared<Platform::ManualQueue>("decode");
    Platform::ManualQueue mainQueue("main");
    Tolvan::PreviewImageCache cache(decodeQueue, mainQueue);
    QObject card;
    int handed = 0;
    for (auto _ : state) {
        const Tolvan::PreviewImageKey key { Platform::ObjectID::makeTemporary(entity, 1),
            Tolvan::PreviewImageSlot::ImagePreview };
        cache.load(key, bytes, &card, [&handed](const QImage&) { ++handed; });
        decodeQueue->drain();
        mainQueue.drain();
    }
    if (handed != state.iterations())
        state.SkipWithError("a picture was not handed over");
}
BENCHMARK(BM_PreviewDecodeThroughCache)->Unit(benchmark::kMicrosecond);

} // namespace
