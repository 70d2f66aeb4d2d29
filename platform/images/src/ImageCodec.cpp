#include <Platform/ImageCodec.h>

#include <Platform/ImageError.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <array>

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

Result<QImage> decode(QIODevice& device, const QByteArray& format, const ImageDecodingLimits& limits)
{
    QImageReader reader(&device, format);
    // A named format is the only one tried: the caller knows what the bytes
    // claim to be, and bytes of another kind must not reach another decoder.
    reader.setAutoDetectImageFormat(format.isEmpty());
    reader.setDecideFormatFromContent(format.isEmpty());
    reader.setAutoTransform(true);
    // Qt keeps its own process-wide allocation limit (QImageReader's static
    // allocationLimit, 256 MB unless someone changes it) as a backstop for
    // decoders whose header gives no size up front. It is global, so it is not
    // touched here; the per-call limits are checked below instead.
    if (!reader.canRead())
        return imageError(ImageErrorCode::Unreadable, "not a readable image");
    if (!isAcceptedFormat(reader.format()))
        return imageError(ImageErrorCode::Unreadable, "image format not accepted: " + reader.format().toStdString());

    // The header's claim, read before any pixel memory exists.
    const QSize claimed = reader.size();
    if (claimed.isValid() && !limits.admits(claimed.width(), claimed.height()))
        return imageError(ImageErrorCode::TooLarge, "image of " + sizeText(claimed) + " pixels is over the limit");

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
    return decode(buffer, {}, limits);
}

Result<QImage> decodeImage(const QByteArray& bytes, ImageFormat format, const ImageDecodingLimits& limits)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return decode(buffer, formatName(format), limits);
}

Result<QImage> decodeImageFile(const QString& path, const ImageDecodingLimits& limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return imageError(ImageErrorCode::Unreadable, "image file could not be opened: " + file.errorString().toStdString());
    return decode(file, {}, limits);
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
