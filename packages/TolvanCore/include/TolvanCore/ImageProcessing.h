#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSizeF>

#include <optional>

namespace Platform {
class AttributedString;
}

namespace TolvanCore {

// The image operations behind the stored entities: how every image attribute
// is encoded, how previews are sized, how a source application gets a colour
// from its icon, and the plain-text test of text items.
//
// Sizes are in points. An image's size in points is its pixel size divided by
// its device pixel ratio; new images are drawn at one pixel per point. The
// functions keep no state, log nothing, run on the caller's thread, and report
// failure only as an absent result.

// The image as PNG. Absent for a null image or when encoding fails.
std::optional<QByteArray> pngData(const QImage& image);

// The image as JPEG at a compression factor from 0 (smallest file) to 1 (best
// quality), mapped onto quality 0 to 100. Transparent areas come out black.
// Absent for a null image, a factor that is not a number, or when encoding
// fails.
std::optional<QByteArray> jpegData(const QImage& image, double compressionFactor);

// A new image of exactly `size`, stretched (the aspect ratio is not kept).
// Absent for a null image, a side of zero or less, or a size over the
// decoding limits of the images layer.
std::optional<QImage> resizedTo(const QImage& image, QSizeF size);

// A new image no larger than `maxSize`, keeping the aspect ratio and never
// enlarged: a side that comes out under one point is drawn one point wide.
// Absent for a null image or a maximum side of zero or less.
std::optional<QImage> resizedToFit(const QImage& image, QSizeF maxSize);

// A 32-bit RGBA bitmap of the image, each side limited to `maxSize`
// separately (the aspect ratio may change), whole pixels cut toward zero.
// Absent for a null image or when a side comes out as zero.
std::optional<QImage> bitmap(const QImage& image, QSizeF maxSize);

// The most frequent fully opaque colour of saturation over 0.25 in a bitmap
// of at most 128 by 128 pixels, accent-adjusted; the platform grey (50% white)
// when no pixel qualifies. Among equally frequent colours the one met first,
// column by column, wins. Absent only when no bitmap can be made.
std::optional<QColor> dominantColor(const QImage& image);

// The colour with its saturation raised to at least 0.85 and a brightness
// over 0.4 kept within 0.75 to 0.96; hue and alpha stay. An achromatic colour
// has hue 0.
QColor accentAdjusted(const QColor& color);

// The platform grey: 50% white, opaque.
QColor platformGrayColor();

// True when no run of the text carries any attribute, which includes the
// empty text.
bool hasNoAttributes(const Platform::AttributedString& text);

} // namespace TolvanCore
