#include <TolvanApp/Cards/CardIcons.h>

#include <Platform/MainThreadCheck.h>

#include <QCache>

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
    QPixmap scaled = QPixmap::fromImage(
        icon.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    scaled.setDevicePixelRatio(devicePixelRatio);
    const qsizetype cost = static_cast<qsizetype>(pixels) * pixels * 4;
    cache().insert(key, new QPixmap(scaled), cost);
    return scaled;
}

int scaleCount() { return g_scaleCount; }

} // namespace Tolvan::CardIcons
