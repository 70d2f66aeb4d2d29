#include <Platform/ImageCodec.h>

#include <Platform/ImageError.h>

#include "JpegScans.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#include <string>

namespace Platform {

namespace {

constexpr std::int64_t kBytesPerPixel = 4;

QByteArray formatName(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Png:
        return "png";
    case ImageFormat::Jpeg:
        return "jpeg";
    case ImageFormat::Tiff:
        return "tiff";
    }
    return {};
}

bool isAcceptedFormat(const QByteArray& name)
{
    static const std::array<QByteArray, 5> kAccepted { "png", "jpeg", "jpg", "tiff", "tif" };
    return std::find(kAccepted.begin(), kAccepted.end(), name.toLower()) != kAccepted.end();
}

std::string sizeText(QSize size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// Real encoders write about ten scans (libjpeg's progressive script has ten);
// each scan makes the decoder pass over the whole image again, so a stream
// of thousands takes seconds for a picture that is small in bytes.
constexpr qsizetype kMaxJpegScans = 100;

// Qt's decoders refuse any image whose pixels pass QImageReader's
// allocation limit, which is process-wide (there is no per-reader one) and
// lower than ours in some builds (128 MiB), so real photos would be refused
// as unreadable. It is raised to cover these limits (twice the pixel bytes:
// 16-bit PNGs decode into 8 bytes a pixel) and never lowered, as other
// threads may be decoding under larger limits; the limits checked here
// before reading are the bound that counts.
void admitInQt(const ImageDecodingLimits& limits)
{
    static std::mutex mutex;
    constexpr std::int64_t kMebibyte = 1024 * 1024;
    const std::int64_t wanted = std::min<std::int64_t>((2 * limits.maxPixelBytes + kMebibyte - 1) / kMebibyte,
        std::numeric_limits<int>::max());
    const std::lock_guard lock(mutex);
    const int current = QImageReader::allocationLimit();
    if (current != 0 && current < wanted)
        QImageReader::setAllocationLimit(static_cast<int>(wanted));
}

Result<QImage> decode(QIODevice& device, QByteArrayView bytes, const QByteArray& format,
    const ImageDecodingLimits& limits)
{
    admitInQt(limits);
    QImageReader reader(&device, format);
    // A named format is the only one tried: the caller knows what the bytes
    // claim to be, and bytes of another kind must not reach another decoder.
    reader.setAutoDetectImageFormat(format.isEmpty());
    reader.setDecideFormatFromContent(format.isEmpty());
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return imageError(ImageErrorCode::Unreadable, "not a readable image");
    if (!isAcceptedFormat(reader.format()))
        return imageError(ImageErrorCode::Unreadable, "image format not accepted: " + reader.format().toStdString());

    // The header's claim, read before any pixel memory exists.
    const QSize claimed = reader.size();
    if (claimed.isValid() && !limits.admits(claimed.width(), claimed.height()))
        return imageError(ImageErrorCode::TooLarge, "image of " + sizeText(claimed) + " pixels is over the limit");

    if (reader.format() == "jpeg" && countJpegScans(bytes, kMaxJpegScans) > kMaxJpegScans)
        return imageError(ImageErrorCode::TooLarge, "JPEG of more than " + std::to_string(kMaxJpegScans) + " scans");

    QImage image;
    if (!reader.read(&image) || image.isNull())
        return imageError(ImageErrorCode::Unreadable, "image could not be decoded: " + reader.errorString().toStdString());
    // A decoder that could not tell its size up front is held to the same
    // bounds afterwards.
    if (!limits.admits(image.width(), image.height()))
        return imageError(ImageErrorCode::TooLarge, "image of " + sizeText(image.size()) + " pixels is over the limit");
    image.setDevicePixelRatio(1.0);
    return image;
}

Result<QByteArray> encode(const QImage& image, const char* format, int quality)
{
    if (image.isNull())
        return imageError(ImageErrorCode::EncodingFailed, "a null image has no encoding");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        return imageError(ImageErrorCode::EncodingFailed, std::string(format) + " encoding failed: " + writer.errorString().toStdString());
    if (bytes.isEmpty())
        return imageError(ImageErrorCode::EncodingFailed, std::string(format) + " encoding gave no data");
    return bytes;
}

} // namespace

bool ImageDecodingLimits::admits(int width, int height) const
{
    if (width <= 0 || height <= 0)
        return false;
    if (width > maxSide || height > maxSide)
        return false;
    return std::int64_t { width } * height * kBytesPerPixel <= maxPixelBytes;
}

Result<QImage> decodeImage(const QByteArray& bytes, const ImageDecodingLimits& limits)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return decode(buffer, bytes, {}, limits);
}

Result<QImage> decodeImage(const QByteArray& bytes, ImageFormat format, const ImageDecodingLimits& limits)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return decode(buffer, bytes, formatName(format), limits);
}

Result<QImage> decodeImageFile(const QString& path, const ImageDecodingLimits& limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return imageError(ImageErrorCode::Unreadable, "image file could not be opened: " + file.errorString().toStdString());
    // The scan count needs the whole stream; a mapping reads only the pages
    // the count and the decoder touch.
    const qint64 size = file.size();
    if (uchar* mapped = size > 0 ? file.map(0, size) : nullptr) {
        const QByteArrayView bytes(reinterpret_cast<const char*>(mapped), static_cast<qsizetype>(size));
        return decode(file, bytes, {}, limits);
    }
    // Not mappable (a pipe, a special file): read whole, but no more than a
    // compressed picture within the limits can take.
    QByteArray bytes = file.read(limits.maxPixelBytes + 1);
    if (bytes.size() > limits.maxPixelBytes)
        return imageError(ImageErrorCode::TooLarge, "image file is larger than its pixels may be");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return decode(buffer, bytes, {}, limits);
}

Result<QByteArray> encodePng(const QImage& image) { return encode(image, "png", -1); }

Result<QByteArray> encodeJpeg(const QImage& image, int quality)
{
    // Qt's JPEG writer drops alpha from straight (unpremultiplied) pixels,
    // which would show whatever colour hides under transparent areas;
    // premultiplying first makes them black, as other platforms' encoders do.
    const QImage opaque = image.hasAlphaChannel()
        ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        : image;
    return encode(opaque, "jpeg", std::clamp(quality, 0, 100));
}

} // namespace Platform
