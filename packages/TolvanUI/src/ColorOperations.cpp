/*
 * Builds, inspects and converts colours, and picks text colours that can be read on a background.
 * The work is done on QColor; the Platform::Color overloads resolve their colour first and pass it
 * on. Luminance and contrast come from Platform.
 */
#include <TolvanUI/ColorOperations.h>

#include <Platform/Contrast.h>

#include <algorithm>
#include <cmath>

namespace TolvanUI {

namespace {

// Linear light to an sRGB component: a straight line near black, a power curve above it. Linear
// 0.5 becomes about 0.735.
double encoded(double linearValue)
{
    return linearValue <= 0.0031308 ? linearValue * 12.92 : 1.055 * std::pow(linearValue, 1 / 2.4) - 0.055;
}

} // namespace

// Reads rgb as 0xRRGGBB and ignores the top eight bits; alpha is clamped to 0..1.
Platform::Color colorFromRgb(quint32 rgb, double alpha)
{
    QColor color(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF));
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

RgbaComponents rgbaComponents(const QColor& color)
{
    if (!color.isValid())
        return {};
    const QColor rgb = color.toRgb();
    return { rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF() };
}

QString hexString(const QColor& color)
{
    const RgbaComponents c = rgbaComponents(color);
    auto digits = [](double component) {
        // The cast truncates, so a component of 0.5 gives 127, written 7f. Alpha is left out of
        // the string.
        return QStringLiteral("%1").arg(static_cast<int>(component * 255), 2, 16, QLatin1Char('0'));
    };
    return QLatin1Char('#') + digits(c.red) + digits(c.green) + digits(c.blue);
}

bool isLight(const QColor& color)
{
    if (!color.isValid())
        return false;
    const RgbaComponents c = rgbaComponents(color);
    // The weights add up to 1000, which keeps the result in 0..1. Pure green scores 0.587 and
    // counts as light, pure red 0.299 and does not. Alpha plays no part.
    return (299 * c.red + 587 * c.green + 114 * c.blue) / 1000 > 0.55;
}

bool isTranslucent(const QColor& color)
{
    return color.isValid() && color.alphaF() < 1.0f;
}

QColor grayscale(const QColor& color)
{
    if (!color.isValid())
        return color;
    const QColor rgb = color.toRgb();
    // Luminance is a sum of linear light, so the grey looks as bright as the colour.
    const double luminance = relativeLuminance(rgb);
    const auto grey = static_cast<float>(std::clamp(encoded(luminance), 0.0, 1.0));
    return QColor::fromRgbF(grey, grey, grey, rgb.alphaF());
}

double relativeLuminance(const QColor& color) { return Platform::relativeLuminance(color); }

double contrastRatio(const QColor& foreground, const QColor& background)
{
    return Platform::contrastRatio(foreground, background);
}

// The given alpha is a minimum, rounded up to a whole hundredth and raised until the text is
// legible. The small subtraction absorbs floating-point error: 0.07 * 100 comes out just above 7
// and would otherwise round up to 8.
QColor legibleTextColor(const QColor& background, double alpha)
{
    // White is used only on a background that is not light and where black has no higher contrast.
    const bool dark = isLight(background)
        || contrastRatio(QColor(Qt::black), background) > contrastRatio(QColor(Qt::white), background);
    QColor text = dark ? QColor(Qt::black) : QColor(Qt::white);
    // Alpha in hundredths: the first that reaches the ratio, at most opaque.
    for (int percent = std::clamp(static_cast<int>(std::ceil(alpha * 100 - 1e-9)), 0, 100); percent <= 100; ++percent) {
        text.setAlpha(qRound(percent * 255 / 100.0));
        if (contrastRatio(text, background) >= kLegibleContrastRatio)
            break;
    }
    // If no step reaches the ratio, the loop ends with the text opaque.
    return text;
}

RgbaComponents rgbaComponents(const Platform::Color& color) { return rgbaComponents(color.resolved()); }
QString hexString(const Platform::Color& color) { return hexString(color.resolved()); }
bool isLight(const Platform::Color& color) { return isLight(color.resolved()); }
bool isTranslucent(const Platform::Color& color) { return isTranslucent(color.resolved()); }
QColor grayscale(const Platform::Color& color) { return grayscale(color.resolved()); }

} // namespace TolvanUI
