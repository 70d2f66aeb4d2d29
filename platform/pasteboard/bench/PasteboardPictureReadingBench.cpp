#include <Platform/PasteboardMimeMapping.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <benchmark/benchmark.h>

// Reading a picture copied in an image editor, which offers it in every
// format it can encode (GIMP: PNG, BMP under three names, ICO under eight,
// TIFF, JPEG) and encodes each one when it is asked for. Counters: the bytes
// the copy keeps (what the item stores), and those over the PNG's size (the
// goal is at most 2). The time is the reading's, the owner's encoding of
// what is asked included.

namespace {

using namespace Platform;

const QStringList kImageEditorTargets { "TIMESTAMP", "TARGETS", "MULTIPLE", "SAVE_TARGETS", "image/png", "image/bmp",
    "image/x-bmp", "image/x-MS-bmp", "image/x-icon", "image/x-ico", "image/x-win-bitmap", "image/vnd.microsoft.icon",
    "application/ico", "image/ico", "image/icon", "text/ico", "image/tiff", "image/jpeg" };

const char* formatOf(const QString& target)
{
    if (target == u"image/png")
        return "PNG";
    if (target == u"image/jpeg")
        return "JPEG";
    if (target == u"image/tiff")
        return "TIFF";
    if (target.contains(u"bmp"))
        return "BMP";
    return "ICO";
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A drawing with flat areas and soft edges, as pictures made in an editor are.
QImage editorPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int index = 0; index < 12; ++index) {
        painter.setBrush(QColor::fromHsv(index * 30, 160, 220));
        painter.drawEllipse(QPoint(width * (index + 1) / 13, height / 2), width / 10, height / 3);
    }
    return image;
}

void BM_ReadImageEditorPicture(benchmark::State& state)
{
    const QImage image = editorPicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const qsizetype pngSize = encoded(image, "PNG").size();
    const PasteboardReadPlan plan = planPasteboardRead(kImageEditorTargets, {});
    qsizetype kept = 0;
    for (auto _ : state) {
        const auto items = resolvePasteboardRead(plan, plan.itemTypes(), [&](const QString& target) -> Result<std::optional<QByteArray>> {
            return std::optional<QByteArray>(encoded(image, formatOf(target)));
        });
        kept = 0;
        if (items) {
            for (const SystemPasteboardItem& item : *items) {
                for (const QString& type : item.types())
                    kept += item.data(type).value_or(QByteArray()).size();
            }
        }
    }
    state.counters["kept_KB"] = static_cast<double>(kept) / 1024.0;
    state.counters["kept_over_png"] = static_cast<double>(kept) / static_cast<double>(pngSize);
}
BENCHMARK(BM_ReadImageEditorPicture)->Args({ 64, 48 })->Args({ 1600, 1200 })->Unit(benchmark::kMillisecond);

} // namespace
