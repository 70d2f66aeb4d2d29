#include <TolvanCore/ImageProcessing.h>

#include <Platform/AttributedString.h>
#include <Platform/ImageCodec.h>
#include <Platform/ImageScaling.h>

#include <algorithm>
#include <cmath>

namespace TolvanCore {

namespace {

QSizeF sizeInPoints(const QImage& image) { return image.deviceIndependentSize(); }

bool isPositive(double value) { return value > 0; } // false for NaN too

// Whole pixels for a size in points, drawn at one pixel per point; absent
// when a side is not positive or could not be an image side at all.
std::optional<QSize> pixelSize(QSizeF size, double (*toWhole)(double))
{
    if (!isPositive(size.width()) || !isPositive(size.height()))
        return std::nullopt;
    const double limit = Platform::ImageDecodingLimits::kDefaultMaxSide;
    const double width = toWhole(std::min(size.width(), limit + 1));
    const double height = toWhole(std::min(size.height(), limit + 1));
    if (width < 1 || height < 1)
        return std::nullopt;
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

double ceilOf(double value) { return std::ceil(value); }
double floorOf(double value) { return std::floor(value); }

} // namespace

std::optional<QByteArray> pngData(const QImage& image)
{
    auto bytes = Platform::encodePng(image);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

std::optional<QByteArray> jpegData(const QImage& image, double compressionFactor)
{
    if (std::isnan(compressionFactor))
        return std::nullopt;
    const int quality = static_cast<int>(std::lround(std::clamp(compressionFactor, 0.0, 1.0) * 100));
    auto bytes = Platform::encodeJpeg(image, quality);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

std::optional<QImage> resizedTo(const QImage& image, QSizeF size)
{
    if (image.isNull())
        return std::nullopt;
    // A fractional side still needs its last, partly covered pixel.
    const auto pixels = pixelSize(size, ceilOf);
    if (!pixels)
        return std::nullopt;
    auto scaled = Platform::scaledImage(image, *pixels);
    if (!scaled)
        return std::nullopt;
    return std::move(*scaled);
}

std::optional<QImage> resizedToFit(const QImage& image, QSizeF maxSize)
{
    if (image.isNull() || !isPositive(maxSize.width()) || !isPositive(maxSize.height()))
        return std::nullopt;
    const QSizeF size = sizeInPoints(image);
    const double w = size.width();
    const double h = size.height();
    const double maxW = maxSize.width();
    const double maxH = maxSize.height();
    if (w <= maxW && h <= maxH)
        return resizedTo(image, size);

    const double widthRatio = maxW / w;
    const double heightRatio = maxH / h;
    // std::round takes halves away from zero. A very long, thin image would
    // round its short side to 0 and get no preview at all, which would drop
    // the copied image; one point keeps it.
    if (widthRatio < heightRatio)
        return resizedTo(image, QSizeF(maxW, std::max(1.0, std::round(widthRatio * h))));
    return resizedTo(image, QSizeF(std::max(1.0, std::round(heightRatio * w)), maxH));
}

std::optional<QImage> bitmap(const QImage& image, QSizeF maxSize)
{
    if (image.isNull() || !isPositive(maxSize.width()) || !isPositive(maxSize.height()))
        return std::nullopt;
    const QSizeF size = sizeInPoints(image);
    const auto pixels = pixelSize(QSizeF(std::min(size.width(), maxSize.width()), std::min(size.height(), maxSize.height())), floorOf);
    if (!pixels)
        return std::nullopt;
    auto scaled = Platform::scaledImage(image, *pixels);
    if (!scaled)
        return std::nullopt;
    QImage rgba = scaled->convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull())
        return std::nullopt;
    return rgba;
}

bool hasNoAttributes(const Platform::AttributedString& text) { return text.hasNoAttributes(); }

} // namespace TolvanCore
