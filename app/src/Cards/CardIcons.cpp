#include <TolvanApp/Cards/CardIcons.h>

#include <Platform/MainThreadCheck.h>

#include <QCache>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Tolvan::CardIcons {

namespace {

// Icons of a few dozen applications in four sizes at two ratios fit well.
constexpr qsizetype kCacheBytes = 24 * 1024 * 1024;

int g_scaleCount = 0;

QCache<QString, QPixmap>& cache()
{
    static QCache<QString, QPixmap> icons(kCacheBytes);
    return icons;
}

// The square around the icon's visible pixels, centred on the icon: an icon
// smaller than its square sits in its middle with clear pixels around it.
int visibleExtent(const QImage& icon)
{
    const QImage argb = icon.convertToFormat(QImage::Format_ARGB32);
    int reach = 0;
    const QPointF centre(argb.width() / 2.0, argb.height() / 2.0);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            const double dx = std::max(std::abs(x - centre.x()), std::abs(x + 1 - centre.x()));
            const double dy = std::max(std::abs(y - centre.y()), std::abs(y + 1 - centre.y()));
            reach = std::max(reach, static_cast<int>(std::ceil(std::max(dx, dy))));
        }
    }
    return 2 * reach;
}

// The scale the icon is drawn at into a square of `pixels`: one whose
// visible part fits at its own size is drawn at that size (a small window
// icon in the middle of its square, which blown up turns to a featureless
// block); a larger one is made smaller so that its whole square fits, as
// its artist laid it out. Never above its own size.
double drawnScale(const QImage& icon, int pixels)
{
    const int side = std::max(icon.width(), icon.height());
    return visibleExtent(icon) <= pixels ? 1.0 : std::min(1.0, double(pixels) / side);
}

} // namespace

const QImage& unknownAppIcon()
{
    static const QImage image(QStringLiteral(":/Cards/icon.unknown-app.png"));
    return image;
}

QPixmap scaledIcon(const QString& iconKey, const QImage& icon, double side, qreal devicePixelRatio)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (icon.isNull() || side <= 0)
        return {};
    const int pixels = std::max(1, static_cast<int>(std::lround(side * devicePixelRatio)));
    const QString key = iconKey + QLatin1Char('@') + QString::number(pixels);
    if (QPixmap* cached = cache().object(key))
        return *cached;
    ++g_scaleCount;
    QImage drawn(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        const double scale = drawnScale(icon, pixels);
        const QSizeF size = QSizeF(icon.size()) * scale;
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF((pixels - size.width()) / 2, (pixels - size.height()) / 2), size), icon);
    }
    QPixmap scaled = QPixmap::fromImage(std::move(drawn));
    scaled.setDevicePixelRatio(devicePixelRatio);
    const qsizetype cost = static_cast<qsizetype>(pixels) * pixels * 4;
    cache().insert(key, new QPixmap(scaled), cost);
    return scaled;
}

int scaleCount() { return g_scaleCount; }

} // namespace Tolvan::CardIcons
