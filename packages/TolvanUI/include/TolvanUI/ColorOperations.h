#pragma once

#include <Platform/Color.h>
#include <Platform/Contrast.h>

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

// The least contrast text needs to be read easily on its fill (4.5 : 1).
inline constexpr double kLegibleContrastRatio = Platform::kLegibleContrastRatio;

// Relative luminance of the colour's light, 0 for black to 1 for white; alpha
// plays no part. An invalid colour reads as black.
double relativeLuminance(const QColor& color);
// How far text in `foreground` stands out on `background`, from 1 (the same)
// to 21 (black on white): (lighter + 0.05) / (darker + 0.05) of their
// relative luminances. A translucent foreground is first laid over the
// background, which is taken as opaque.
double contrastRatio(const QColor& foreground, const QColor& background);
// Text for a coloured fill: black on a fill isLight calls light, and on any
// fill where black stands out more than white; white otherwise. At `alpha`,
// raised as far as needed to reach kLegibleContrastRatio on the fill (black
// or white always reach it when opaque).
QColor legibleTextColor(const QColor& background, double alpha = 1.0);

RgbaComponents rgbaComponents(const Platform::Color& color);
QString hexString(const Platform::Color& color);
bool isLight(const Platform::Color& color);
bool isTranslucent(const Platform::Color& color);
QColor grayscale(const Platform::Color& color);

} // namespace TolvanUI
