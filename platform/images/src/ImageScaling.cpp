/*
 * Stretches an image to an exact size, checking source and target before any scaled pixels are
 * allocated.
 */
#include <Platform/ImageScaling.h>

#include <Platform/ImageError.h>

namespace Platform {

Result<QImage> scaledImage(const QImage& image, QSize size, const ImageDecodingLimits& limits)
{
    if (image.isNull())
        return imageError(ImageErrorCode::InvalidSize, "a null image cannot be scaled");
    // admits() refuses empty sizes too, so this check must come first for them to give
    // InvalidSize, not TooLarge.
    if (size.width() <= 0 || size.height() <= 0)
        return imageError(ImageErrorCode::InvalidSize, "target size must be positive");
    if (!limits.admits(size.width(), size.height()))
        return imageError(ImageErrorCode::TooLarge, "target size is over the limit");

    QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        return imageError(ImageErrorCode::TooLarge, "no memory for the scaled image");
    // A ratio kept from the source would make the logical size differ from `size`.
    scaled.setDevicePixelRatio(1.0);
    return scaled;
}

} // namespace Platform
