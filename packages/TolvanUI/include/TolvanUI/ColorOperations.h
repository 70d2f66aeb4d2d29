#pragma once

#include <Platform/Color.h>

#include <QColor>
#include <QString>

// Making and reading colours. The reading operations take a resolved QColor;
// their Platform::Color forms resolve it in the current drawing appearance
// first. An invalid QColor is a colour that cannot be converted: it reads as
// zeros, not light, and comes back unchanged from grayscale.
namespace TolvanUI {

// Red from bits 16–23, green 8–15, blue 0–7; higher bits are ignored.
Platform::Color colorFromRgb(quint32 rgb, double alpha = 1.0);

struct RgbaComponents {
    double red { 0 };
    double green { 0 };
    double blue { 0 };
    double alpha { 0 };

    bool operator==(const RgbaComponents&) const = default;
};

RgbaComponents rgbaComponents(const QColor& color);
// "#rrggbb", lower case, each component × 255 truncated; no alpha.
QString hexString(const QColor& color);
// Perceived brightness (299 r + 587 g + 114 b) / 1000 above 0.55; alpha
// plays no part.
bool isLight(const QColor& color);
bool isTranslucent(const QColor& color);
// The grey of the same luminance and alpha.
QColor grayscale(const QColor& color);

RgbaComponents rgbaComponents(const Platform::Color& color);
QString hexString(const Platform::Color& color);
bool isLight(const Platform::Color& color);
bool isTranslucent(const Platform::Color& color);
QColor grayscale(const Platform::Color& color);

} // namespace TolvanUI
