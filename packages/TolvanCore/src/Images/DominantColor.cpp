#include <TolvanCore/ImageProcessing.h>

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace TolvanCore {

namespace {

constexpr QSizeF kSampleSize { 128, 128 };
constexpr float kMinimumSaturation = 0.85f;
constexpr float kBrightnessThreshold = 0.4f;
constexpr float kMinimumBrightness = 0.75f;
constexpr float kMaximumBrightness = 0.96f;

// Saturation in HSB is (max − min) / max; "over 0.25" compared in whole
// numbers so no rounding decides a pixel on the boundary.
bool isSaturatedEnough(QRgb pixel)
{
    const int maximum = std::max({ qRed(pixel), qGreen(pixel), qBlue(pixel) });
    const int minimum = std::min({ qRed(pixel), qGreen(pixel), qBlue(pixel) });
    return 4 * (maximum - minimum) > maximum;
}

} // namespace

QColor platformGrayColor() { return QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f); }

QColor accentAdjusted(const QColor& color)
{
    if (!color.isValid())
        return color;
    const QColor hsv = color.toHsv();
    // Qt gives achromatic colours hue −1; HSB has 0 there.
    const float hue = std::max(hsv.hsvHueF(), 0.0f);
    const float saturation = std::max(hsv.hsvSaturationF(), kMinimumSaturation);
    float brightness = hsv.valueF();
    if (brightness > kBrightnessThreshold)
        brightness = std::max(std::min(brightness, kMaximumBrightness), kMinimumBrightness);
    return QColor::fromHsvF(hue, saturation, brightness, hsv.alphaF()).toRgb();
}

std::optional<QColor> dominantColor(const QImage& image)
{
    const auto sample = bitmap(image, kSampleSize);
    if (!sample)
        return std::nullopt;

    // Each distinct colour is its own bin, kept in the order first met so
    // that equal counts resolve the same way every time.
    QHash<QRgb, std::size_t> binOf;
    std::vector<std::pair<QRgb, int>> bins;
    binOf.reserve(sample->width() * sample->height());
    for (int x = 0; x < sample->width(); ++x) {
        for (int y = 0; y < sample->height(); ++y) {
            const QRgb pixel = sample->pixel(x, y);
            if (qAlpha(pixel) != 255 || !isSaturatedEnough(pixel))
                continue;
            auto entry = binOf.constFind(pixel);
            if (entry == binOf.cend()) {
                entry = binOf.insert(pixel, bins.size());
                bins.emplace_back(pixel, 0);
            }
            ++bins[*entry].second;
        }
    }
    if (bins.empty())
        return platformGrayColor();

    std::stable_sort(bins.begin(), bins.end(), [](const auto& left, const auto& right) { return left.second > right.second; });
    return accentAdjusted(QColor::fromRgb(bins.front().first));
}

} // namespace TolvanCore
