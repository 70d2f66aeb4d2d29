#include <Platform/Contrast.h>

#include <algorithm>
#include <cmath>

namespace Platform {

namespace {

double linear(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

// The text laid over its opaque fill, rounded to eight bits a channel as
// the painter's raster stores it.
QColor drawnOver(const QColor& text, const QColor& background)
{
    const QColor top = text.toRgb();
    const QColor below = background.toRgb();
    const double alpha = top.alphaF();
    const auto over = [alpha](int up, int down) { return static_cast<int>(std::lround(up * alpha + down * (1 - alpha))); };
    return QColor(over(top.red(), below.red()), over(top.green(), below.green()), over(top.blue(), below.blue()));
}

} // namespace

double relativeLuminance(const QColor& color)
{
    if (!color.isValid())
        return 0;
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor& foreground, const QColor& background)
{
    const QColor ground = background.toRgb();
    const QColor text = foreground.toRgb();
    // Laid over the fill as the painter blends: in the encoded values.
    const double alpha = foreground.isValid() ? text.alphaF() : 1.0;
    const auto over = [alpha](double top, double below) { return top * alpha + below * (1 - alpha); };
    const QColor shown = QColor::fromRgbF(static_cast<float>(over(text.redF(), ground.redF())),
        static_cast<float>(over(text.greenF(), ground.greenF())), static_cast<float>(over(text.blueF(), ground.blueF())));
    const double first = relativeLuminance(shown) + 0.05;
    const double second = relativeLuminance(ground) + 0.05;
    return std::max(first, second) / std::min(first, second);
}

QColor legibleAtLeastAt(const QColor& text, double alpha, std::initializer_list<QColor> backgrounds)
{
    if (!text.isValid())
        return text;
    const double most = text.alphaF();
    QColor candidate = text;
    for (int percent = static_cast<int>(std::ceil(std::clamp(alpha, 0.0, most) * 100 - 1e-9));
         percent <= static_cast<int>(std::floor(most * 100 + 1e-9)); ++percent) {
        candidate.setAlphaF(static_cast<float>(percent / 100.0));
        const bool legible = std::all_of(backgrounds.begin(), backgrounds.end(), [&](const QColor& background) {
            return contrastRatio(candidate, background) >= kLegibleContrastRatio
                && contrastRatio(drawnOver(candidate, background), background) >= kLegibleContrastRatio;
        });
        if (legible)
            return candidate;
    }
    candidate.setAlphaF(static_cast<float>(most));
    return candidate;
}

} // namespace Platform
